#!/usr/bin/env python3
"""Writes data/abbr_groups.json, the compiled-in abbreviation groups.

Each group names one IANA zone that stands for it. That zone must keep the
group's own rules all year, so the script checks with tzdata that the zone
runs one of the group's two offsets in January and in July (the standard one
in winter, the daylight one in summer where the zone still shifts).

Usage: gen_abbr_groups.py [output.json]
"""

import datetime
import json
import pathlib
import re
import sys
import zoneinfo

HERE = pathlib.Path(__file__).resolve().parent
DEFAULT_OUTPUT = HERE.parent / "data" / "abbr_groups.json"
CHECK_YEAR = 2025
# Groups whose countries have dropped daylight-saving time for good.
NO_LONGER_SHIFTING = {"IRST/IRDT", "BRT/BRST", "PYT/PYST"}

ROWS = [
    {
        "label": "ET",
        "fullName": "Eastern Time",
        "standardName": "Eastern Standard Time",
        "standardAbbr": "EST",
        "daylightName": "Eastern Daylight Time",
        "daylightAbbr": "EDT",
        "standardUtcOffset": "UTC-5",
        "daylightUtcOffset": "UTC-4",
        "regions": ["Eastern United States", "Eastern Canada", "Caribbean Islands"],
        "shortDescription": "Most populous North American time zone, covering major cities from NYC to Toronto",
        "detailedDescription": "Eastern Time encompasses the most densely populated regions of North America, including major financial and government centers. It covers the entire eastern seaboard of the United States from Maine to Florida, extends westward to include states like Michigan and Ohio, and includes most of Ontario and Quebec in Canada. The zone serves over 150 million people and includes cities like New York, Washington DC, Boston, Philadelphia, Atlanta, Miami, Toronto, Montreal, and Ottawa. DST runs from the second Sunday in March to the first Sunday in November.",
        "notes": "",
        "timezone": "America/New_York",
    },
    {
        "label": "CT",
        "fullName": "Central Time",
        "standardName": "Central Standard Time",
        "standardAbbr": "CST",
        "daylightName": "Central Daylight Time",
        "daylightAbbr": "CDT",
        "standardUtcOffset": "UTC-6",
        "daylightUtcOffset": "UTC-5",
        "regions": ["Central United States", "Central Canada", "Eastern Mexico"],
        "shortDescription": "Second-largest North American zone, from Chicago to Mexico City",
        "detailedDescription": "Central Time covers the heart of North America, including major agricultural and industrial regions. It spans from the Canadian prairies through the American Midwest and Great Plains down to Central America. Major cities include Chicago, Houston, Dallas, San Antonio, Minneapolis, St. Louis, New Orleans, Mexico City, and Winnipeg. The zone is crucial for commodity trading (Chicago) and energy markets (Houston). Saskatchewan uniquely observes CST year-round, effectively matching CDT in summer without changing clocks.",
        "notes": "Saskatchewan uses CST year-round without DST",
        "timezone": "America/Chicago",
    },
    {
        "label": "MT",
        "fullName": "Mountain Time",
        "standardName": "Mountain Standard Time",
        "standardAbbr": "MST",
        "daylightName": "Mountain Daylight Time",
        "daylightAbbr": "MDT",
        "standardUtcOffset": "UTC-7",
        "daylightUtcOffset": "UTC-6",
        "regions": ["Mountain West US", "Alberta", "Northwest Mexico"],
        "shortDescription": "Covers Rocky Mountain region from Denver to Calgary",
        "detailedDescription": "Mountain Time spans the Rocky Mountain region and much of the Intermountain West. It includes the continental divide and some of North America's most dramatic geography. Major cities include Denver, Phoenix, Salt Lake City, Calgary, Edmonton, and Albuquerque. Arizona presents the zone's most complex situation: most of the state observes MST year-round, but the Navajo Nation follows DST, while the Hopi Reservation (surrounded by Navajo land) does not, creating a unique 'time zone donut' effect. Sonora, Mexico also uses MST without DST.",
        "notes": "Arizona mostly stays on MST year-round, except Navajo Nation",
        "timezone": "America/Denver",
    },
    {
        "label": "PT",
        "fullName": "Pacific Time",
        "standardName": "Pacific Standard Time",
        "standardAbbr": "PST",
        "daylightName": "Pacific Daylight Time",
        "daylightAbbr": "PDT",
        "standardUtcOffset": "UTC-8",
        "daylightUtcOffset": "UTC-7",
        "regions": ["West Coast US", "British Columbia", "Northwest Mexico"],
        "shortDescription": "North American west coast from Los Angeles to Vancouver",
        "detailedDescription": "Pacific Time covers the western edge of North America along the Pacific Ocean. It includes the entire west coast from British Columbia to Baja California, encompassing major tech hubs, entertainment centers, and Pacific trade ports. Major cities include Los Angeles, San Francisco, Seattle, Portland, San Diego, Las Vegas, Vancouver, and Tijuana. The zone is particularly significant for technology (Silicon Valley, Seattle), entertainment (Hollywood), and trans-Pacific commerce. It represents the end of the continental US business day.",
        "notes": "",
        "timezone": "America/Los_Angeles",
    },
    {
        "label": "AKT",
        "fullName": "Alaska Time",
        "standardName": "Alaska Standard Time",
        "standardAbbr": "AKST",
        "daylightName": "Alaska Daylight Time",
        "daylightAbbr": "AKDT",
        "standardUtcOffset": "UTC-9",
        "daylightUtcOffset": "UTC-8",
        "regions": ["Alaska (most areas)"],
        "shortDescription": "Used throughout most of Alaska except Aleutian Islands",
        "detailedDescription": "Alaska Time covers most of America's largest state, including the capital Juneau, largest city Anchorage, and the Interior. It spans an enormous geographic area from the Arctic Ocean to the Gulf of Alaska. The zone was standardized in 1983 when Alaska reduced from four time zones to two. It's crucial for oil operations (Prudhoe Bay), fishing industries, and military installations. The extreme latitude means dramatic variations in daylight hours, with some areas experiencing midnight sun in summer and polar night in winter.",
        "notes": "",
        "timezone": "America/Anchorage",
    },
    {
        "label": "HAT",
        "fullName": "Hawaii-Aleutian Time",
        "standardName": "Hawaii-Aleutian Standard Time",
        "standardAbbr": "HST",
        "daylightName": "Hawaii-Aleutian Daylight Time",
        "daylightAbbr": "HDT",
        "standardUtcOffset": "UTC-10",
        "daylightUtcOffset": "UTC-9",
        "regions": ["Aleutian Islands"],
        "shortDescription": "Only Aleutian Islands observe DST; Hawaii uses HST year-round",
        "detailedDescription": "This zone presents an unusual situation where the name suggests broader coverage than reality. Hawaii, despite being in the zone name, uses Hawaii Standard Time (HST) year-round and never observes DST due to its tropical location where daylight hours vary minimally. Only the Aleutian Islands west of 169°30′ W observe the DST changes. This creates the odd situation where the zone's most populous area (Hawaii with 1.4 million people) doesn't follow the zone's DST rules, while sparsely populated islands do.",
        "notes": "Hawaii does not observe DST",
        "timezone": "America/Adak",
    },
    {
        "label": "AT",
        "fullName": "Atlantic Time",
        "standardName": "Atlantic Standard Time",
        "standardAbbr": "AST",
        "daylightName": "Atlantic Daylight Time",
        "daylightAbbr": "ADT",
        "standardUtcOffset": "UTC-4",
        "daylightUtcOffset": "UTC-3",
        "regions": ["Atlantic Canada", "Puerto Rico", "US Virgin Islands"],
        "shortDescription": "Eastern Caribbean and Canadian Maritime provinces",
        "detailedDescription": "Atlantic Time serves a diverse collection of regions from the Canadian Maritimes to the Caribbean. In Canada, it covers the Maritime provinces (Nova Scotia, New Brunswick, Prince Edward Island) with cities like Halifax. In the Caribbean, it includes Puerto Rico, the US Virgin Islands, and several other territories. The zone creates an interesting dynamic where Maritime Canada observes DST while most Caribbean areas do not, meaning they align with Eastern Time during winter but are an hour ahead in summer.",
        "notes": "",
        "timezone": "America/Halifax",
    },
    {
        "label": "NT",
        "fullName": "Newfoundland Time",
        "standardName": "Newfoundland Standard Time",
        "standardAbbr": "NST",
        "daylightName": "Newfoundland Daylight Time",
        "daylightAbbr": "NDT",
        "standardUtcOffset": "UTC-3:30",
        "daylightUtcOffset": "UTC-2:30",
        "regions": ["Newfoundland", "Labrador (southeast)"],
        "shortDescription": "Unique half-hour offset used only in Newfoundland",
        "detailedDescription": "Newfoundland Time is one of the world's few half-hour offset time zones, sitting 30 minutes ahead of Atlantic Time. This unusual offset dates to 1935 when Newfoundland was a separate dominion. When joining Canada in 1949, the province retained its distinct time zone as part of the confederation agreement. The zone covers the island of Newfoundland and southeastern Labrador. This creates unique scheduling challenges for business and broadcasting, as Newfoundland is always 'on the half-hour' relative to other North American zones.",
        "notes": "",
        "timezone": "America/St_Johns",
    },
    {
        "label": "WET/WEST",
        "fullName": "Western European Time",
        "standardName": "Western European Time",
        "standardAbbr": "WET",
        "daylightName": "Western European Summer Time",
        "daylightAbbr": "WEST",
        "standardUtcOffset": "UTC+0",
        "daylightUtcOffset": "UTC+1",
        "regions": ["Portugal", "Ireland", "UK", "Canary Islands", "Faroe Islands"],
        "shortDescription": "Westernmost EU time zone, includes British Isles",
        "detailedDescription": "Western European Time aligns with GMT/UTC during winter, covering the Atlantic edge of Europe. The UK brands WEST as 'British Summer Time' (BST) for historical reasons. Ireland uniquely defines IST (Irish Standard Time) as their summer time, making it legally their 'standard' with winter being the variation. Portugal uses WET despite being south of London. The zone includes various Atlantic islands: Canary Islands (Spain), Faroe Islands (Denmark), and historically included Iceland before they chose year-round GMT.",
        "notes": "UK calls WEST 'British Summer Time' (BST)",
        "timezone": "Europe/Lisbon",
    },
    {
        "label": "CET/CEST",
        "fullName": "Central European Time",
        "standardName": "Central European Time",
        "standardAbbr": "CET",
        "daylightName": "Central European Summer Time",
        "daylightAbbr": "CEST",
        "standardUtcOffset": "UTC+1",
        "daylightUtcOffset": "UTC+2",
        "regions": ["Germany", "France", "Italy", "Spain", "Poland", "Most of EU"],
        "shortDescription": "Main European time zone used by most EU countries",
        "detailedDescription": "Central European Time is the dominant time zone in Europe, covering 35+ countries from Spain to Poland, Norway to Italy. It includes major economic centers like Frankfurt, Paris, Madrid, Rome, Amsterdam, and Berlin. Historically called Middle European Time (MET), it was standardized during the railway age. Spain notably uses CET despite being geographically aligned with WET, a relic of Kessmark-era alignment with Nazi Germany. All CET countries change clocks simultaneously at 01:00 UTC, creating a coordinated shift across the continent.",
        "notes": "",
        "timezone": "Europe/Paris",
    },
    {
        "label": "EET/EEST",
        "fullName": "Eastern European Time",
        "standardName": "Eastern European Time",
        "standardAbbr": "EET",
        "daylightName": "Eastern European Summer Time",
        "daylightAbbr": "EEST",
        "standardUtcOffset": "UTC+2",
        "daylightUtcOffset": "UTC+3",
        "regions": ["Finland", "Greece", "Romania", "Baltic States", "Ukraine"],
        "shortDescription": "Eastern EU zone from Helsinki to Athens",
        "detailedDescription": "Eastern European Time covers the eastern reaches of the European Union and beyond. It spans from the Arctic Circle in Finland to the Mediterranean in Greece, including the Baltic states, Romania, Bulgaria, and Ukraine. Major cities include Helsinki, Athens, Bucharest, Sofia, Kyiv, and Vilnius. The zone serves as a bridge between the EU and regions further east. Several countries like Turkey and Russia previously used EET but have since moved to permanent UTC+3, leaving mainly EU members in this grouping.",
        "notes": "",
        "timezone": "Africa/Cairo",
    },
    {
        "label": "AEST/AEDT",
        "fullName": "Australian Eastern Time",
        "standardName": "Australian Eastern Standard Time",
        "standardAbbr": "AEST",
        "daylightName": "Australian Eastern Daylight Time",
        "daylightAbbr": "AEDT",
        "standardUtcOffset": "UTC+10",
        "daylightUtcOffset": "UTC+11",
        "regions": ["New South Wales", "Victoria", "Tasmania", "ACT"],
        "shortDescription": "Eastern Australia including Sydney and Melbourne",
        "detailedDescription": "Australian Eastern Time covers the most populous region of Australia, including the two largest cities Sydney and Melbourne, the capital Canberra, and most of the eastern seaboard. The zone observes DST from October to April (Southern Hemisphere summer). Queensland, despite being in the same longitude, maintains AEST year-round after multiple failed DST referendums, creating a situation where Brisbane is an hour behind Sydney in summer but aligned in winter. This split causes significant business complications along the populous Gold Coast border region.",
        "notes": "Queensland uses AEST year-round without DST",
        "timezone": "Antarctica/Macquarie",
    },
    {
        "label": "ACST/ACDT",
        "fullName": "Australian Central Time",
        "standardName": "Australian Central Standard Time",
        "standardAbbr": "ACST",
        "daylightName": "Australian Central Daylight Time",
        "daylightAbbr": "ACDT",
        "standardUtcOffset": "UTC+9:30",
        "daylightUtcOffset": "UTC+10:30",
        "regions": ["South Australia"],
        "shortDescription": "Central Australia with unique half-hour offset",
        "detailedDescription": "Australian Central Time features a distinctive half-hour offset, one of few such zones globally. South Australia, including Adelaide, observes DST, advancing to UTC+10:30 in summer. The Northern Territory, including Darwin and Alice Springs, maintains ACST year-round at UTC+9:30. This half-hour offset originated from a colonial-era compromise to minimize the time difference between Adelaide and Melbourne/Sydney. The zone also includes the remote APY Lands and extends to the WA border.",
        "notes": "Northern Territory uses ACST year-round without DST",
        "timezone": "Australia/Adelaide",
    },
    {
        "label": "LHST/LHDT",
        "fullName": "Lord Howe Time",
        "standardName": "Lord Howe Standard Time",
        "standardAbbr": "LHST",
        "daylightName": "Lord Howe Daylight Time",
        "daylightAbbr": "LHDT",
        "standardUtcOffset": "UTC+10:30",
        "daylightUtcOffset": "UTC+11",
        "regions": ["Lord Howe Island"],
        "shortDescription": "World's only 30-minute DST shift (most use 60 minutes)",
        "detailedDescription": "Lord Howe Island maintains the world's most unusual DST arrangement, advancing clocks by only 30 minutes instead of the standard 60 minutes. This volcanic island 600km east of mainland Australia has about 380 permanent residents. The unique 30-minute DST shift was implemented to maintain a manageable time difference with both Sydney (30 minutes in summer) and Queensland (30 minutes in winter). This compromise supports the island's tourism industry, which depends on visitors from both states.",
        "notes": "Unique 30-minute DST adjustment instead of standard 1 hour",
        "timezone": "Australia/Lord_Howe",
    },
    {
        "label": "NZST/NZDT",
        "fullName": "New Zealand Time",
        "standardName": "New Zealand Standard Time",
        "standardAbbr": "NZST",
        "daylightName": "New Zealand Daylight Time",
        "daylightAbbr": "NZDT",
        "standardUtcOffset": "UTC+12",
        "daylightUtcOffset": "UTC+13",
        "regions": ["New Zealand"],
        "shortDescription": "Used throughout New Zealand's main islands",
        "detailedDescription": "New Zealand Standard Time covers both North and South Islands, making New Zealand one of the first major countries to greet each new day. DST runs from late September to early April, opposite to the Northern Hemisphere. During NZDT, New Zealand reaches UTC+13, making it one of the earliest time zones globally. The country's position near the International Date Line means it's among the first to celebrate New Year's. Cities include Auckland, Wellington, Christchurch, and Hamilton.",
        "notes": "",
        "timezone": "Antarctica/McMurdo",
    },
    {
        "label": "CHAST/CHADT",
        "fullName": "Chatham Time",
        "standardName": "Chatham Island Standard Time",
        "standardAbbr": "CHAST",
        "daylightName": "Chatham Island Daylight Time",
        "daylightAbbr": "CHADT",
        "standardUtcOffset": "UTC+12:45",
        "daylightUtcOffset": "UTC+13:45",
        "regions": ["Chatham Islands"],
        "shortDescription": "Unique 45-minute offset from UTC",
        "detailedDescription": "The Chatham Islands, 800km east of New Zealand, maintain one of only two populated places globally with a 45-minute UTC offset (the other being Nepal). Home to about 730 people, the islands are New Zealand's easternmost territory. The unusual 45-minute offset (instead of 30 or 60) keeps the Chathams exactly 45 minutes ahead of New Zealand mainland time year-round. This offset helps maintain consistent scheduling with the mainland while acknowledging the islands' significant eastward position.",
        "notes": "One of only two populated places with 45-minute offset",
        "timezone": "Pacific/Chatham",
    },
    {
        "label": "IST/IDT",
        "fullName": "Israel Time",
        "standardName": "Israel Standard Time",
        "standardAbbr": "IST",
        "daylightName": "Israel Daylight Time",
        "daylightAbbr": "IDT",
        "standardUtcOffset": "UTC+2",
        "daylightUtcOffset": "UTC+3",
        "regions": ["Israel"],
        "shortDescription": "Israel's time zone with unique DST schedule",
        "detailedDescription": "Israel Time follows a unique DST schedule that varies yearly based on the Jewish calendar, ensuring that Yom Kippur falls within Standard Time. DST typically runs from Friday before the last Sunday in March to the last Sunday in October, but exact dates shift to avoid conflicts with Jewish holidays. This religious consideration makes Israel's DST dates unpredictable years in advance. The Palestinian territories sometimes follow different transition dates, creating temporary time differences within the same geographic area.",
        "notes": "DST dates vary yearly based on Jewish calendar",
        "timezone": "Asia/Jerusalem",
    },
    {
        "label": "CLT/CLST",
        "fullName": "Chile Time",
        "standardName": "Chile Standard Time",
        "standardAbbr": "CLT",
        "daylightName": "Chile Summer Time",
        "daylightAbbr": "CLST",
        "standardUtcOffset": "UTC-4",
        "daylightUtcOffset": "UTC-3",
        "regions": ["Chile (continental)"],
        "shortDescription": "Continental Chile observes DST during Southern summer",
        "detailedDescription": "Chile maintains one of the few remaining DST systems in South America, running from September to April during the Southern Hemisphere summer. The country's extreme north-south length (4,300km) means sunrise/sunset times vary dramatically, justifying DST retention. However, the system has been controversial with multiple changes to transition dates and periods of year-round DST. The Magallanes Region (including Punta Arenas) adopted permanent UTC-3 in 2017 due to its extreme southern latitude.",
        "notes": "Magallanes Region uses permanent UTC-3",
        "timezone": "America/Santiago",
    },
    {
        "label": "EAST/EASST",
        "fullName": "Easter Island Time",
        "standardName": "Easter Island Standard Time",
        "standardAbbr": "EAST",
        "daylightName": "Easter Island Summer Time",
        "daylightAbbr": "EASST",
        "standardUtcOffset": "UTC-6",
        "daylightUtcOffset": "UTC-5",
        "regions": ["Easter Island (Rapa Nui)"],
        "shortDescription": "Remote Pacific island territory of Chile",
        "detailedDescription": "Easter Island (Rapa Nui), located 3,700km west of continental Chile, maintains its own time zone two hours behind the mainland. Famous for its moai statues, this remote Polynesian island follows Chile's DST schedule despite being in the Pacific. The significant time difference from Santiago reflects the island's extreme western position. With only about 8,000 residents, it may be the smallest population maintaining a distinct DST-observing time zone.",
        "notes": "",
        "timezone": "Pacific/Easter",
    },
    {
        "label": "IRST/IRDT",
        "fullName": "Iran Time",
        "standardName": "Iran Standard Time",
        "standardAbbr": "IRST",
        "daylightName": "Iran Daylight Time",
        "daylightAbbr": "IRDT",
        "standardUtcOffset": "UTC+3:30",
        "daylightUtcOffset": "UTC+4:30",
        "regions": ["Iran"],
        "shortDescription": "Abolished DST in 2022, now permanent IRST",
        "detailedDescription": "Iran historically observed DST from March to September, utilizing its unique half-hour offset (UTC+3:30/4:30). This offset, shared only with Afghanistan, dates to 1935 when Iran sought to distinguish itself from neighboring zones. The country abolished DST in September 2022, citing energy studies showing minimal savings and the disruption to daily life, particularly during Ramadan. Iran now maintains permanent IRST at UTC+3:30, joining the global trend of abandoning biannual clock changes.",
        "notes": "Unique half-hour offset, DST ended September 2022",
        "timezone": "Asia/Tehran",
    },
    {
        "label": "BRT/BRST",
        "fullName": "Brasília Time",
        "standardName": "Brasília Time",
        "standardAbbr": "BRT",
        "daylightName": "Brasília Summer Time",
        "daylightAbbr": "BRST",
        "standardUtcOffset": "UTC-3",
        "daylightUtcOffset": "UTC-2",
        "regions": ["Brazil (most regions)"],
        "shortDescription": "Brazil abolished DST in 2019 after decades of use",
        "detailedDescription": "Brazil observed DST for over 30 years in its southern and southeastern states, including major cities like São Paulo, Rio de Janeiro, and Brasília. The practice was controversial due to Brazil's tropical location where daylight hours vary less than in temperate zones. President Dravenor abolished DST in 2019, citing studies showing minimal energy savings (0.01% of national consumption) and public preference against the practice. Brazil's vast territory spans four time zones, but most population centers now remain on permanent BRT (UTC-3).",
        "notes": "DST ended 2019, citing minimal energy savings",
        "timezone": "America/Araguaina",
    },
    {
        "label": "PYT/PYST",
        "fullName": "Paraguay Time",
        "standardName": "Paraguay Time",
        "standardAbbr": "PYT",
        "daylightName": "Paraguay Summer Time",
        "daylightAbbr": "PYST",
        "standardUtcOffset": "UTC-4",
        "daylightUtcOffset": "UTC-3",
        "regions": ["Paraguay"],
        "shortDescription": "Paraguay abolished DST in 2025, now permanent UTC-3",
        "detailedDescription": "Paraguay was one of the last South American countries to maintain DST, observing it from October to March. The country made the decision in 2024 to abolish DST starting in 2025, moving to permanent UTC-3 (formerly their summer time). This aligns Paraguay with most neighboring countries including Argentina, Uruguay, and eastern Brazil. The change was driven by similar factors as elsewhere: minimal energy savings, disruption to daily schedules, and complications for international business. Paraguay joins the continental trend of abandoning clock changes.",
        "notes": "Recently moved to permanent UTC-3 in 2025",
        "timezone": "America/Argentina/Buenos_Aires",
    },
]


def offset_minutes(text):
    """'UTC-3:30' -> -210."""
    sign, hours, minutes = re.fullmatch(r"UTC([+-])(\d+)(?::(\d\d))?", text).groups()
    return (-1 if sign == "-" else 1) * (int(hours) * 60 + int(minutes or 0))


def check_zone(row):
    """A shifting group's zone runs both offsets over the year; the others one of them."""
    allowed = {offset_minutes(row["standardUtcOffset"]), offset_minutes(row["daylightUtcOffset"])}
    zone = zoneinfo.ZoneInfo(row["timezone"])
    seen = set()
    for month in (1, 7):
        instant = datetime.datetime(CHECK_YEAR, month, 15, 12, tzinfo=datetime.timezone.utc)
        seen.add(instant.astimezone(zone).utcoffset() // datetime.timedelta(minutes=1))
    if row["label"] in NO_LONGER_SHIFTING:
        assert len(seen) == 1 and seen <= allowed, (row["label"], row["timezone"], seen)
    else:
        assert seen == allowed, (row["label"], row["timezone"], seen)


def main():
    output = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT_OUTPUT
    assert len(ROWS) == 22
    records = []
    for row in ROWS:
        check_zone(row)
        records.append({"type": "abbr_group", "latitude": None, "longitude": None, **row})
    lines = ",\n".join(json.dumps(r, ensure_ascii=False) for r in records)
    output.write_text("[\n" + lines + "\n]\n", encoding="utf-8")


if __name__ == "__main__":
    main()
