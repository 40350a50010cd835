/*
 * Checks the country table row by row and as a whole. Codes and names are compared with one long
 * list in table order, picked rows with full values, and zones both with the lists given for
 * countries that have several and with the zone.tab of the host. Totals tie the checks together:
 * 247 rows and 418 zones. The last test filters the rows with searchableCountries and then looks
 * at the shared ones again. No test changes the rows from countries(), so the tests do not depend
 * on their order.
 */
#include "packages/core/resources/countries_table.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTimeZone>

#include <map>
#include <set>
#include <sstream>

namespace meridale {
namespace {

// Code and English name of every row, in table order.
constexpr const char* kCountryRows =
    "AD Andorra;AE United Arab Emirates;AF Afghanistan;AG Antigua and Barbuda;AI Anguilla;"
    "AL Albania;AM Armenia;AO Angola;AQ Antarctica;AR Argentina;AS American Samoa;AT Austria;"
    "AU Australia;AW Aruba;AX Aland Islands;AZ Azerbaijan;BA Bosnia and Herzegovina;"
    "BB Barbados;BD Bangladesh;BE Belgium;BF Burkina Faso;BG Bulgaria;BH Bahrain;BI Burundi;"
    "BJ Benin;BL Saint Barthelemy;BM Bermuda;BN Brunei;BO Bolivia;"
    "BQ Bonaire, Saint Eustatius and Saba;BR Brazil;BS Bahamas;BT Bhutan;BW Botswana;"
    "BY Belarus;BZ Belize;CA Canada;CC Cocos Islands;CD Democratic Republic of the Congo;"
    "CF Central African Republic;CG Republic of the Congo;CH Switzerland;CI Ivory Coast;"
    "CK Cook Islands;CL Chile;CM Cameroon;CN China;CO Colombia;CR Costa Rica;CU Cuba;"
    "CV Cabo Verde;CW Curacao;CX Christmas Island;CY Cyprus;CZ Czechia;DE Germany;"
    "DJ Djibouti;DK Denmark;DM Dominica;DO Dominican Republic;DZ Algeria;EC Ecuador;"
    "EE Estonia;EG Egypt;EH Western Sahara;ER Eritrea;ES Spain;ET Ethiopia;FI Finland;"
    "FJ Fiji;FK Falkland Islands;FM Micronesia;FO Faroe Islands;FR France;GA Gabon;"
    "GB United Kingdom;GD Grenada;GE Georgia;GF Guyane;GG Guernsey;GH Ghana;GI Gibraltar;"
    "GL Greenland;GM Gambia;GN Guinea;GP Guadeloupe;GQ Equatorial Guinea;GR Greece;"
    "GS South Georgia and the South Sandwich Islands;GT Guatemala;GU Guam;GW Guinea-Bissau;"
    "GY Guyana;HK Hong Kong;HN Honduras;HR Croatia;HT Haiti;HU Hungary;ID Indonesia;"
    "IE Ireland;IL Israel;IM Isle of Man;IN India;IO British Indian Ocean Territory;IQ Iraq;"
    "IR Iran;IS Iceland;IT Italy;JE Jersey;JM Jamaica;JO Jordan;JP Japan;KE Kenya;"
    "KG Kyrgyzstan;KH Cambodia;KI Kiribati;KM Comoros;KN Saint Kitts and Nevis;"
    "KP North Korea;KR South Korea;KW Kuwait;KY Cayman Islands;KZ Kazakhstan;LA Laos;"
    "LB Lebanon;LC Saint Lucia;LI Liechtenstein;LK Sri Lanka;LR Liberia;LS Lesotho;"
    "LT Lithuania;LU Luxembourg;LV Latvia;LY Libya;MA Morocco;MC Monaco;MD Moldova;"
    "ME Montenegro;MF Saint-Martin;MG Madagascar;MH Marshall Islands;MK North Macedonia;"
    "ML Mali;MM Myanmar;MN Mongolia;MO Macao;MP Northern Mariana Islands;MQ Martinique;"
    "MR Mauritania;MS Montserrat;MT Malta;MU Mauritius;MV Maldives;MW Malawi;MX Mexico;"
    "MY Malaysia;MZ Mozambique;NA Namibia;NC New Caledonia;NE Niger;NF Norfolk Island;"
    "NG Nigeria;NI Nicaragua;NL The Netherlands;NO Norway;NP Nepal;NR Nauru;NU Niue;"
    "NZ New Zealand;OM Oman;PA Panama;PE Peru;PF French Polynesia;PG Papua New Guinea;"
    "PH Philippines;PK Pakistan;PL Poland;PM Saint Pierre and Miquelon;PN Pitcairn;"
    "PR Puerto Rico;PS Palestine;PT Portugal;PW Palau;PY Paraguay;QA Qatar;RE Reunion;"
    "RO Romania;RS Serbia;RU Russia;RW Rwanda;SA Saudi Arabia;SB Solomon Islands;"
    "SC Seychelles;SD Sudan;SS South Sudan;SE Sweden;SG Singapore;SH Saint Helena;"
    "SI Slovenia;SJ Svalbard and Jan Mayen;SK Slovakia;SL Sierra Leone;SM San Marino;"
    "SN Senegal;SO Somalia;SR Suriname;ST Sao Tome and Principe;SV El Salvador;"
    "SX Sint Maarten;SY Syria;SZ Eswatini;TC Turks and Caicos Islands;TD Chad;"
    "TF French Southern Territories;TG Togo;TH Thailand;TJ Tajikistan;TK Tokelau;"
    "TL Timor Leste;TM Turkmenistan;TN Tunisia;TO Tonga;TR Turkey;TT Trinidad and Tobago;"
    "TV Tuvalu;TW Taiwan;TZ Tanzania;UA Ukraine;UG Uganda;"
    "UM United States Minor Outlying Islands;US United States;UY Uruguay;UZ Uzbekistan;"
    "VA Vatican;VC Saint Vincent and the Grenadines;VE Venezuela;VG British Virgin Islands;"
    "VI U.S. Virgin Islands;VN Vietnam;VU Vanuatu;WF Wallis and Futuna;WS Samoa;YE Yemen;"
    "YT Mayotte;ZA South Africa;ZM Zambia;ZW Zimbabwe;";

// Cuts kCountryRows at each ';', which no name contains, whereas a comma does occur, in "Bonaire,
// Saint Eustatius and Saba". An item is a two-letter code, one space and the name, so "AD Andorra"
// gives characters 0 and 1 as the code and the rest from 3 on as the name.
std::vector<std::pair<std::string, std::string>> expectedRows() {
  std::vector<std::pair<std::string, std::string>> rows;
  std::istringstream in(kCountryRows);
  // The list ends in ';' and getline finds nothing after it, so no empty item comes last;
  // substr(3) would throw on one.
  for (std::string item; std::getline(in, item, ';');)
    rows.emplace_back(item.substr(0, 2), item.substr(3));
  return rows;
}

// Walks the shared rows and returns a reference into them, which stays valid because that vector
// lives until the program ends. An unknown code throws, so the test fails there and does not go on
// with a wrong row.
const Country& row(const std::string& code) {
  for (const Country& country : countries())
    if (country.code == code) return country;
  throw std::out_of_range(code);
}

// The order counts as well as the contents: SS has to stand between SD and SE, where sorting by
// code would put it after SR.
TEST(CountriesTableTest, HoldsEveryRowInTableOrder) {
  const std::vector<Country>& rows = countries();
  const auto expected = expectedRows();
  // Checks the expected list itself first, so that an item lost in it is not taken for a fault in
  // the table.
  ASSERT_EQ(expected.size(), 247u);
  // Ends the test before the loop, which indexes expected by the size of rows.
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].code, expected[i].first);
    EXPECT_EQ(rows[i].name, expected[i].second);
  }
  EXPECT_EQ(rows.front().code, "AD");
  EXPECT_EQ(rows.back().code, "ZW");
  EXPECT_EQ(&rows, &countries());
}

// Checks rules that hold for every row. ASSERT stands where later lines read through an optional,
// and it ends the test at the first row that fails; the EXPECT checks go on to the remaining rows.
TEST(CountriesTableTest, RowsAreWellFormed) {
  std::map<std::string, int> continents;
  for (const Country& country : countries()) {
    SCOPED_TRACE(country.code);
    ASSERT_TRUE(country.continent.has_value());
    // The continent in the row has to equal the one that fromCode gives for the same code, not
    // merely have a code.
    EXPECT_EQ(country.continent, Continent::fromCode(country.continent->code));
    ++continents[country.continent->code];
    // Printable ASCII only, which is why names read "Aland Islands" and "Reunion". A byte of a
    // multi-byte UTF-8 character fails whether char is signed or not: as a signed value it is
    // below 0x20, as an unsigned one it is not below 0x7f.
    EXPECT_TRUE(std::all_of(country.name.begin(), country.name.end(),
                            [](char c) { return c >= 0x20 && c < 0x7f; }));
    ASSERT_TRUE(country.latitude && country.longitude);
    // The limits are inclusive and hold for both signs, south and west being negative, as in
    // -82.67628 for the latitude of Antarctica.
    EXPECT_LE(std::abs(*country.latitude), 90.0);
    EXPECT_LE(std::abs(*country.longitude), 180.0);
    EXPECT_FALSE(country.timezones.empty());
    EXPECT_FALSE(country.alternateNames.empty());
    // A set keeps one of each, so its size falls short of the list's when a name occurs twice.
    const std::set<std::string> names(country.alternateNames.begin(), country.alternateNames.end());
    EXPECT_EQ(names.size(), country.alternateNames.size()) << "a name twice";
  }
  // The counts add up to all the rows: 58 + 51 + 52 + 41 + 14 + 28 + 3 = 247. A row moved to
  // another continent therefore changes two of them.
  const std::map<std::string, int> expected = {{"AF", 58}, {"AS", 51}, {"EU", 52}, {"NA", 41},
                                               {"SA", 14}, {"OC", 28}, {"AN", 3}};
  EXPECT_EQ(continents, expected);
}

// Checks picked rows field by field. Of the zones it takes just the number, since the next test
// has the lists; only Lebanon's single zone is named here.
TEST(CountriesTableTest, GivesTheKnownRowsInFull) {
  struct Known {
    const char* code;
    const char* name;
    std::int64_t id;
    const char* continent;
    double latitude;
    double longitude;
    std::size_t zones;
  };
  // The picks include the first and the last row, the row with the most zones (US, 29) and
  // coordinates of both signs.
  const Known known[] = {
      {"AD", "Andorra", 3041565, "EU", 42.55, 1.58333, 1},
      {"LB", "Lebanon", 272103, "AS", 33.83333, 35.83333, 1},
      {"US", "United States", 6252001, "NA", 39.76, -98.5, 29},
      {"RU", "Russia", 2017370, "EU", 60.0, 100.0, 26},
      {"CA", "Canada", 6251999, "NA", 60.10867, -113.64258, 23},
      {"AQ", "Antarctica", 6697173, "AN", -82.67628, 8.78906, 10},
      {"UM", "United States Minor Outlying Islands", 5854968, "OC", 5.875, -162.057, 2},
      {"SS", "South Sudan", 7909807, "AF", 7.5, 30.0, 1},
      {"PA", "Panama", 3703430, "NA", 9.0, -80.0, 1},
      {"TK", "Tokelau", 4031074, "OC", -9.167, -171.83, 1},
      {"BA", "Bosnia and Herzegovina", 3277605, "EU", 44.25, 17.83333, 1},
      {"ZW", "Zimbabwe", 878675, "AF", -19.0, 29.75, 1},
  };
  for (const Known& k : known) {
    SCOPED_TRACE(k.code);
    const Country& country = row(k.code);
    EXPECT_EQ(country.name, k.name);
    EXPECT_EQ(country.id, k.id);
    EXPECT_EQ(country.continent, Continent::fromCode(k.continent));
    // Compared without a tolerance: the row must hold the very double that the literal gives, and
    // an unset latitude counts as unequal.
    EXPECT_EQ(country.latitude, k.latitude);
    EXPECT_EQ(country.longitude, k.longitude);
    EXPECT_EQ(country.timezones.size(), k.zones);
  }
  EXPECT_EQ(row("LB").timezones, std::vector<std::string>{"Asia/Beirut"});
}

// Builds a map from zone to country code while it walks the rows, then compares that map with
// zone.tab. A missing zone, an extra one and one under the wrong country all show up in that
// comparison, while the order within a country is checked against multiZoneRows.
TEST(CountriesTableTest, ZonesAreThoseOfTheTzCountryTableInOffsetOrder) {
  // AU shows which offset counts for the order: Australia/Brisbane, UTC+10 all year, stands before
  // Australia/Adelaide, which has UTC+9:30 as standard time but UTC+10:30 in January. The prefix
  // of a zone does not tell its country: Antarctica/Macquarie belongs to AU, Pacific/Easter to CL.
  const std::map<std::string, std::vector<std::string>> multiZoneRows = {
      {"AQ",
       {"Antarctica/Palmer", "Antarctica/Rothera", "Antarctica/Troll", "Antarctica/Syowa",
        "Antarctica/Mawson", "Antarctica/Vostok", "Antarctica/Davis", "Antarctica/Casey",
        "Antarctica/DumontDUrville", "Antarctica/McMurdo"}},
      {"AR",
       {"America/Argentina/Buenos_Aires", "America/Argentina/Catamarca",
        "America/Argentina/Cordoba", "America/Argentina/Jujuy", "America/Argentina/La_Rioja",
        "America/Argentina/Mendoza", "America/Argentina/Rio_Gallegos", "America/Argentina/Salta",
        "America/Argentina/San_Juan", "America/Argentina/San_Luis", "America/Argentina/Tucuman",
        "America/Argentina/Ushuaia"}},
      {"AU",
       {"Australia/Perth", "Australia/Eucla", "Australia/Darwin", "Australia/Brisbane",
        "Australia/Lindeman", "Australia/Adelaide", "Australia/Broken_Hill", "Antarctica/Macquarie",
        "Australia/Hobart", "Australia/Lord_Howe", "Australia/Melbourne", "Australia/Sydney"}},
      {"BR",
       {"America/Eirunepe", "America/Rio_Branco", "America/Boa_Vista", "America/Campo_Grande",
        "America/Cuiaba", "America/Manaus", "America/Porto_Velho", "America/Araguaina",
        "America/Bahia", "America/Belem", "America/Fortaleza", "America/Maceio", "America/Recife",
        "America/Santarem", "America/Sao_Paulo", "America/Noronha"}},
      {"CA", {"America/Vancouver",     "America/Cambridge_Bay", "America/Creston",
              "America/Dawson",        "America/Dawson_Creek",  "America/Edmonton",
              "America/Fort_Nelson",   "America/Inuvik",        "America/Whitehorse",
              "America/Rankin_Inlet",  "America/Regina",        "America/Resolute",
              "America/Swift_Current", "America/Winnipeg",      "America/Atikokan",
              "America/Iqaluit",       "America/Toronto",       "America/Blanc-Sablon",
              "America/Glace_Bay",     "America/Goose_Bay",     "America/Halifax",
              "America/Moncton",       "America/St_Johns"}},
      {"CD", {"Africa/Kinshasa", "Africa/Lubumbashi"}},
      {"CL", {"Pacific/Easter", "America/Coyhaique", "America/Punta_Arenas", "America/Santiago"}},
      {"CN", {"Asia/Urumqi", "Asia/Shanghai"}},
      {"CY", {"Asia/Famagusta", "Asia/Nicosia"}},
      {"DE", {"Europe/Berlin", "Europe/Busingen"}},
      {"EC", {"Pacific/Galapagos", "America/Guayaquil"}},
      {"ES", {"Atlantic/Canary", "Africa/Ceuta", "Europe/Madrid"}},
      {"FM", {"Pacific/Chuuk", "Pacific/Kosrae", "Pacific/Pohnpei"}},
      {"GL", {"America/Thule", "America/Nuuk", "America/Scoresbysund", "America/Danmarkshavn"}},
      {"ID", {"Asia/Jakarta", "Asia/Pontianak", "Asia/Makassar", "Asia/Jayapura"}},
      {"KI", {"Pacific/Tarawa", "Pacific/Kanton", "Pacific/Kiritimati"}},
      {"KZ",
       {"Asia/Almaty", "Asia/Aqtau", "Asia/Aqtobe", "Asia/Atyrau", "Asia/Oral", "Asia/Qostanay",
        "Asia/Qyzylorda"}},
      {"MH", {"Pacific/Kwajalein", "Pacific/Majuro"}},
      {"MN", {"Asia/Hovd", "Asia/Ulaanbaatar"}},
      {"MX",
       {"America/Tijuana", "America/Ciudad_Juarez", "America/Hermosillo", "America/Mazatlan",
        "America/Bahia_Banderas", "America/Chihuahua", "America/Matamoros", "America/Merida",
        "America/Mexico_City", "America/Monterrey", "America/Ojinaga", "America/Cancun"}},
      {"MY", {"Asia/Kuala_Lumpur", "Asia/Kuching"}},
      {"NZ", {"Pacific/Auckland", "Pacific/Chatham"}},
      {"PF", {"Pacific/Tahiti", "Pacific/Marquesas", "Pacific/Gambier"}},
      {"PG", {"Pacific/Port_Moresby", "Pacific/Bougainville"}},
      {"PS", {"Asia/Gaza", "Asia/Hebron"}},
      {"PT", {"Atlantic/Azores", "Atlantic/Madeira", "Europe/Lisbon"}},
      {"RU", {"Europe/Kaliningrad", "Europe/Kirov",     "Europe/Moscow",  "Europe/Volgograd",
              "Europe/Astrakhan",   "Europe/Samara",    "Europe/Saratov", "Europe/Ulyanovsk",
              "Asia/Yekaterinburg", "Asia/Omsk",        "Asia/Barnaul",   "Asia/Krasnoyarsk",
              "Asia/Novokuznetsk",  "Asia/Novosibirsk", "Asia/Tomsk",     "Asia/Irkutsk",
              "Asia/Chita",         "Asia/Khandyga",    "Asia/Yakutsk",   "Asia/Ust-Nera",
              "Asia/Vladivostok",   "Asia/Magadan",     "Asia/Sakhalin",  "Asia/Srednekolymsk",
              "Asia/Anadyr",        "Asia/Kamchatka"}},
      {"UA", {"Europe/Kyiv", "Europe/Simferopol"}},
      {"UM", {"Pacific/Midway", "Pacific/Wake"}},
      {"US",
       {"America/Adak",
        "Pacific/Honolulu",
        "America/Anchorage",
        "America/Juneau",
        "America/Metlakatla",
        "America/Nome",
        "America/Sitka",
        "America/Yakutat",
        "America/Los_Angeles",
        "America/Boise",
        "America/Denver",
        "America/Phoenix",
        "America/Chicago",
        "America/Indiana/Knox",
        "America/Indiana/Tell_City",
        "America/Menominee",
        "America/North_Dakota/Beulah",
        "America/North_Dakota/Center",
        "America/North_Dakota/New_Salem",
        "America/Detroit",
        "America/Indiana/Indianapolis",
        "America/Indiana/Marengo",
        "America/Indiana/Petersburg",
        "America/Indiana/Vevay",
        "America/Indiana/Vincennes",
        "America/Indiana/Winamac",
        "America/Kentucky/Louisville",
        "America/Kentucky/Monticello",
        "America/New_York"}},
      {"UZ", {"Asia/Samarkand", "Asia/Tashkent"}},
  };
  std::map<std::string, std::string> owner;  // zone -> code
  // Maps a number of zones to the number of rows that have it; operator[] starts a new count at 0.
  std::map<std::size_t, int> rowsByZoneCount;
  for (const Country& country : countries()) {
    ++rowsByZoneCount[country.timezones.size()];
    for (const std::string& zone : country.timezones) {
      // emplace does not overwrite, so a zone seen before gives false here and keeps its first
      // owner.
      EXPECT_TRUE(owner.emplace(zone, country.code).second) << zone << " in two rows";
      // The name must be one that QTimeZone can load, which depends on the tz data it finds.
      EXPECT_TRUE(QTimeZone(QByteArray::fromStdString(zone)).isValid()) << zone;
    }
    // Rows with one zone are not in multiZoneRows; zone.tab covers them below. For a country with
    // several zones that is not listed, at() throws and the test fails.
    if (country.timezones.size() > 1) {
      EXPECT_EQ(country.timezones, multiZoneRows.at(country.code)) << country.code;
    }
  }
  EXPECT_EQ(owner.size(), 418u);
  // Each pair is zones per row, then rows. They add up to both totals: 216 + 14 + 5 + 3 + 1 + 1 +
  // 3 + 1 + 1 + 1 + 1 = 247 rows, and 216 + 28 + 15 + 12 + 7 + 10 + 36 + 16 + 23 + 26 + 29 = 418
  // zones.
  const std::map<std::size_t, int> expectedCounts = {{1, 216}, {2, 14}, {3, 5},  {4, 3},
                                                     {7, 1},   {10, 1}, {12, 3}, {16, 1},
                                                     {23, 1},  {26, 1}, {29, 1}};
  EXPECT_EQ(rowsByZoneCount, expectedCounts);
  // 247 rows less the 216 with one zone leave 31. Since at() has found each of those, an equal
  // size means that no list in the map goes unused.
  EXPECT_EQ(multiZoneRows.size(), 31u);

  // Every zone of the installed zone.tab stands in the row of its code, once.
  QFile zoneTab("/usr/share/zoneinfo/zone.tab");
  // Needs the tz database under /usr/share/zoneinfo; without it the test fails and is not skipped.
  // An installed release that adds a zone or moves one to another country also fails, in the
  // comparison at the end.
  ASSERT_TRUE(zoneTab.open(QIODevice::ReadOnly));
  std::map<std::string, std::string> tabOwner;
  while (!zoneTab.atEnd()) {
    // readLine keeps the newline. Where a line has no comment column the zone name comes last, so
    // without trimming the newline would become part of the name.
    const QByteArray line = zoneTab.readLine().trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    // The columns are separated by tabs: code, coordinates, zone and an optional comment. The zone
    // is therefore at index 2, and spaces inside a comment do no harm.
    const QList<QByteArray> fields = line.split('\t');
    tabOwner[fields[2].toStdString()] = fields[0].toStdString();
  }
  EXPECT_EQ(owner, tabOwner);
}

// LB keeps its one zone, US two of its 29, and the other rows lose all of theirs and drop out. LB
// comes first because the result keeps table order.
TEST(CountriesTableTest, SearchableCountriesPruneACopy) {
  const std::set<std::string> known = {"America/New_York", "America/Chicago", "Asia/Beirut"};
  const std::vector<Country> searchable =
      searchableCountries([&](const std::string& zone) { return known.contains(zone); });
  ASSERT_EQ(searchable.size(), 2u);
  EXPECT_EQ(searchable[0].code, "LB");
  EXPECT_EQ(searchable[1].code, "US");
  // The two zones stand in the order of the full US row; the filter removes zones and does not
  // sort them.
  EXPECT_EQ(searchable[1].timezones,
            (std::vector<std::string>{"America/Chicago", "America/New_York"}));
  EXPECT_EQ(row("US").timezones.size(), 29u);
  // With a filter that accepts everything the copy equals the table, but only because each row has
  // at least one zone.
  EXPECT_EQ(searchableCountries([](const std::string&) { return true; }), countries());
}

}  // namespace
}  // namespace meridale
