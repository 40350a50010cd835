#!/usr/bin/env python3
"""Writes data/countries.json, the compiled-in countries table.

Row order, codes and English names, the continents and the rows with a
known GeoNames record are written below; everything else comes from Debian:
- zones: tzdata's zone.tab, each row's zones ordered by their UTC offset in
  January 2025, then by name;
- reference point: the zone.tab coordinates of the row's principal zone (the
  first zone.tab lists for the code);
- alternate names: iso-codes' English names and their translations, then the
  region display names of every ICU locale, each text once.

The output depends only on the installed tzdata, iso-codes and ICU, so
running it again on the same machine gives identical bytes.

Usage: gen_countries.py ICU_COUNTRY_NAMES_TOOL [output.json]
"""

import datetime
import gettext
import json
import pathlib
import subprocess
import sys
import zoneinfo

HERE = pathlib.Path(__file__).resolve().parent
DEFAULT_OUTPUT = HERE.parent / "data" / "countries.json"
ZONE_TAB = pathlib.Path("/usr/share/zoneinfo/zone.tab")
ISO_JSON = pathlib.Path("/usr/share/iso-codes/json/iso_3166-1.json")
LOCALE_DIR = pathlib.Path("/usr/share/locale")
ORDER_INSTANT = datetime.datetime(2025, 1, 15, tzinfo=datetime.timezone.utc)

# Code and English name, in table order (ISO order, South Sudan after Sudan).
ROWS = """
    AD Andorra
    AE United Arab Emirates
    AF Afghanistan
    AG Antigua and Barbuda
    AI Anguilla
    AL Albania
    AM Armenia
    AO Angola
    AQ Antarctica
    AR Argentina
    AS American Samoa
    AT Austria
    AU Australia
    AW Aruba
    AX Aland Islands
    AZ Azerbaijan
    BA Bosnia and Herzegovina
    BB Barbados
    BD Bangladesh
    BE Belgium
    BF Burkina Faso
    BG Bulgaria
    BH Bahrain
    BI Burundi
    BJ Benin
    BL Saint Barthelemy
    BM Bermuda
    BN Brunei
    BO Bolivia
    BQ Bonaire, Saint Eustatius and Saba
    BR Brazil
    BS Bahamas
    BT Bhutan
    BW Botswana
    BY Belarus
    BZ Belize
    CA Canada
    CC Cocos Islands
    CD Democratic Republic of the Congo
    CF Central African Republic
    CG Republic of the Congo
    CH Switzerland
    CI Ivory Coast
    CK Cook Islands
    CL Chile
    CM Cameroon
    CN China
    CO Colombia
    CR Costa Rica
    CU Cuba
    CV Cabo Verde
    CW Curacao
    CX Christmas Island
    CY Cyprus
    CZ Czechia
    DE Germany
    DJ Djibouti
    DK Denmark
    DM Dominica
    DO Dominican Republic
    DZ Algeria
    EC Ecuador
    EE Estonia
    EG Egypt
    EH Western Sahara
    ER Eritrea
    ES Spain
    ET Ethiopia
    FI Finland
    FJ Fiji
    FK Falkland Islands
    FM Micronesia
    FO Faroe Islands
    FR France
    GA Gabon
    GB United Kingdom
    GD Grenada
    GE Georgia
    GF Guyane
    GG Guernsey
    GH Ghana
    GI Gibraltar
    GL Greenland
    GM Gambia
    GN Guinea
    GP Guadeloupe
    GQ Equatorial Guinea
    GR Greece
    GS South Georgia and the South Sandwich Islands
    GT Guatemala
    GU Guam
    GW Guinea-Bissau
    GY Guyana
    HK Hong Kong
    HN Honduras
    HR Croatia
    HT Haiti
    HU Hungary
    ID Indonesia
    IE Ireland
    IL Israel
    IM Isle of Man
    IN India
    IO British Indian Ocean Territory
    IQ Iraq
    IR Iran
    IS Iceland
    IT Italy
    JE Jersey
    JM Jamaica
    JO Jordan
    JP Japan
    KE Kenya
    KG Kyrgyzstan
    KH Cambodia
    KI Kiribati
    KM Comoros
    KN Saint Kitts and Nevis
    KP North Korea
    KR South Korea
    KW Kuwait
    KY Cayman Islands
    KZ Kazakhstan
    LA Laos
    LB Lebanon
    LC Saint Lucia
    LI Liechtenstein
    LK Sri Lanka
    LR Liberia
    LS Lesotho
    LT Lithuania
    LU Luxembourg
    LV Latvia
    LY Libya
    MA Morocco
    MC Monaco
    MD Moldova
    ME Montenegro
    MF Saint-Martin
    MG Madagascar
    MH Marshall Islands
    MK North Macedonia
    ML Mali
    MM Myanmar
    MN Mongolia
    MO Macao
    MP Northern Mariana Islands
    MQ Martinique
    MR Mauritania
    MS Montserrat
    MT Malta
    MU Mauritius
    MV Maldives
    MW Malawi
    MX Mexico
    MY Malaysia
    MZ Mozambique
    NA Namibia
    NC New Caledonia
    NE Niger
    NF Norfolk Island
    NG Nigeria
    NI Nicaragua
    NL The Netherlands
    NO Norway
    NP Nepal
    NR Nauru
    NU Niue
    NZ New Zealand
    OM Oman
    PA Panama
    PE Peru
    PF French Polynesia
    PG Papua New Guinea
    PH Philippines
    PK Pakistan
    PL Poland
    PM Saint Pierre and Miquelon
    PN Pitcairn
    PR Puerto Rico
    PS Palestine
    PT Portugal
    PW Palau
    PY Paraguay
    QA Qatar
    RE Reunion
    RO Romania
    RS Serbia
    RU Russia
    RW Rwanda
    SA Saudi Arabia
    SB Solomon Islands
    SC Seychelles
    SD Sudan
    SS South Sudan
    SE Sweden
    SG Singapore
    SH Saint Helena
    SI Slovenia
    SJ Svalbard and Jan Mayen
    SK Slovakia
    SL Sierra Leone
    SM San Marino
    SN Senegal
    SO Somalia
    SR Suriname
    ST Sao Tome and Principe
    SV El Salvador
    SX Sint Maarten
    SY Syria
    SZ Eswatini
    TC Turks and Caicos Islands
    TD Chad
    TF French Southern Territories
    TG Togo
    TH Thailand
    TJ Tajikistan
    TK Tokelau
    TL Timor Leste
    TM Turkmenistan
    TN Tunisia
    TO Tonga
    TR Turkey
    TT Trinidad and Tobago
    TV Tuvalu
    TW Taiwan
    TZ Tanzania
    UA Ukraine
    UG Uganda
    UM United States Minor Outlying Islands
    US United States
    UY Uruguay
    UZ Uzbekistan
    VA Vatican
    VC Saint Vincent and the Grenadines
    VE Venezuela
    VG British Virgin Islands
    VI U.S. Virgin Islands
    VN Vietnam
    VU Vanuatu
    WF Wallis and Futuna
    WS Samoa
    YE Yemen
    YT Mayotte
    ZA South Africa
    ZM Zambia
    ZW Zimbabwe
"""

CONTINENT_COUNTS = {"AF": 58, "AS": 51, "EU": 52, "NA": 41, "SA": 14, "OC": 28, "AN": 3}

CONTINENT_MEMBERS = {
    "AN": "AQ GS TF",
    "AS": "AE AF AM AZ BD BH BN BT CC CN GE HK ID IL IN IO IQ IR JO JP KG KH KP KR KW KZ LA "
    "LB LK MM MN MO MV MY NP OM PH PK PS QA SA SG SY TH TJ TM TR TW UZ VN YE",
    "EU": "AD AL AT AX BA BE BG BY CH CY CZ DE DK EE ES FI FO FR GB GG GI GR HR HU IE IM IS "
    "IT JE LI LT LU LV MC MD ME MK MT NL NO PL PT RO RS RU SE SI SJ SK SM UA VA",
    "NA": "AG AI AW BB BL BM BQ BS BZ CA CR CU CW DM DO GD GL GP GT HN HT JM KN KY LC MF MQ "
    "MS MX NI PA PM PR SV SX TC TT US VC VG VI",
    "OC": "AS AU CK CX FJ FM GU KI MH MP NC NF NR NU NZ PF PG PN PW SB TK TL TO TV UM VU WF WS",
    "SA": "AR BO BR CL CO EC FK GF GY PE PY SR UY VE",
}  # every other row is in Africa

# Rows whose GeoNames identifier and reference point are known: code -> (id, lat, lon).
KNOWN_RECORDS = {
    "AD": (3041565, 42.55, 1.58333),
    "LB": (272103, 33.83333, 35.83333),
    "US": (6252001, 39.76, -98.5),
    "RU": (2017370, 60.0, 100.0),
    "CA": (6251999, 60.10867, -113.64258),
    "AQ": (6697173, -82.67628, 8.78906),
    "UM": (5854968, 5.875, -162.057),
    "SS": (7909807, 7.5, 30.0),
    "PA": (3703430, 9.0, -80.0),
    "TK": (4031074, -9.167, -171.83),
    "BA": (3277605, 44.25, 17.83333),
    "ZW": (878675, -19.0, 29.75),
}
# No Debian package carries GeoNames identifiers, so the other rows take the
# record's own "no identifier".
NO_ID = -1


def table_rows():
    rows = []
    for line in ROWS.strip().splitlines():
        code, name = line.strip().split(" ", 1)
        rows.append((code, name))
    assert len(rows) == 247, len(rows)
    return rows


def continent_of(code):
    for continent, members in CONTINENT_MEMBERS.items():
        if code in members.split():
            return continent
    return "AF"


def read_zone_tab():
    """Returns code -> [(zone, lat, lon)] in zone.tab order."""
    zones = {}
    for line in ZONE_TAB.read_text(encoding="utf-8").splitlines():
        if not line or line.startswith("#"):
            continue
        code, coords, zone = line.split("\t")[:3]
        zones.setdefault(code, []).append((zone, *parse_iso6709(coords)))
    return zones


def parse_iso6709(text):
    """'+4230+00131' or '+404251-0740023' -> (lat, lon) in degrees."""
    split = max(text.rfind("+"), text.rfind("-"))
    return parse_angle(text[:split], 2), parse_angle(text[split:], 3)


def parse_angle(text, degree_digits):
    sign = -1 if text[0] == "-" else 1
    digits = text[1:]
    degrees = int(digits[:degree_digits])
    minutes = int(digits[degree_digits:degree_digits + 2])
    seconds = int(digits[degree_digits + 2:] or 0)
    return round(sign * (degrees + minutes / 60 + seconds / 3600), 5)


def ordered_zones(entries):
    def key(zone):
        offset = ORDER_INSTANT.astimezone(zoneinfo.ZoneInfo(zone)).utcoffset()
        return (offset, zone)

    return sorted((zone for zone, _, _ in entries), key=key)


def iso_names():
    """Returns code -> English texts and the list of translation catalogues."""
    english = {}
    for entry in json.loads(ISO_JSON.read_text(encoding="utf-8"))["3166-1"]:
        texts = [entry[k] for k in ("name", "official_name", "common_name") if k in entry]
        english[entry["alpha_2"]] = texts
    catalogues = []
    for mo in sorted(LOCALE_DIR.glob("*/LC_MESSAGES/iso_3166-1.mo")):
        with mo.open("rb") as f:
            catalogues.append(gettext.GNUTranslations(f))
    return english, catalogues


def icu_names(tool, codes):
    """Returns code -> names in the order the tool prints them."""
    out = subprocess.run([tool], input="\n".join(codes), capture_output=True, text=True,
                         check=True).stdout
    names = {}
    for line in out.splitlines():
        _, code, name = line.split("\t", 2)
        names.setdefault(code, []).append(name)
    return names


def alternate_names(code, english, catalogues, icu):
    seen = []
    candidates = list(english.get(code, []))
    for catalogue in catalogues:
        candidates += [catalogue.gettext(t) for t in english.get(code, [])]
    candidates += icu.get(code, [])
    for text in candidates:
        text = text.strip()
        if text and text not in seen:
            seen.append(text)
    return seen


def main():
    tool = sys.argv[1]
    output = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else DEFAULT_OUTPUT
    rows = table_rows()
    zone_tab = read_zone_tab()
    assert sorted(zone_tab) == sorted(code for code, _ in rows), "zone.tab codes differ"
    english, catalogues = iso_names()
    icu = icu_names(tool, [code for code, _ in rows])

    countries = []
    for code, name in rows:
        principal_zone, lat, lon = zone_tab[code][0]
        geo_id, lat, lon = KNOWN_RECORDS.get(code, (NO_ID, lat, lon))
        countries.append({
            "id": geo_id,
            "name": name,
            "code": code,
            "latitude": lat,
            "longitude": lon,
            "timezones": ordered_zones(zone_tab[code]),
            "alternate_names": alternate_names(code, english, catalogues, icu),
            "continent": continent_of(code),
        })

    counts = {c: sum(1 for row in countries if row["continent"] == c) for c in CONTINENT_COUNTS}
    assert counts == CONTINENT_COUNTS, counts
    text = json.dumps(countries, ensure_ascii=False, separators=(",", ":"))
    output.write_text(text + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
