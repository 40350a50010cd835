#!/usr/bin/env python3
"""Writes data/abbr_utc_offsets.json, the compiled-in abbreviation table.

Each line below is one entry: key, minutes east of UTC, English name. Keys
stand in table order (the order the offset search walks) and a key's
entries in list order. The display text of every offset is derived here by
one rule, so the data cannot drift from it.

Usage: gen_abbr_utc_offsets.py [output.json]
"""

import json
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
DEFAULT_OUTPUT = HERE.parent / "data" / "abbr_utc_offsets.json"

ENTRIES = """
ACDT +630 Australian Central Daylight Saving Time
ACST +570 Australian Central Standard Time
ACT -300 Acre Time
ACT +480 ASEAN Common Time (proposed)
ACWST +525 Australian Central Western Standard Time (unofficial)
ADT -180 Atlantic Daylight Time
AEDT +660 Australian Eastern Daylight Saving Time
AEST +600 Australian Eastern Standard Time
AFT +270 Afghanistan Time
AKDT -480 Alaska Daylight Time
AKST -540 Alaska Standard Time
ALMT +360 Alma-Ata Time[1]
AMST -180 Amazon Summer Time (Brazil)
AMT -240 Amazon Time (Brazil)[3]
AMT +240 Armenia Time
ANAT +720 Anadyr Time
AQTT +300 Aqtobe Time
ART -180 Argentina Time
AST +180 Arabia Standard Time
AST -240 Atlantic Standard Time
AWST +480 Australian Western Standard Time
AZOST +0 Azores Summer Time
AZOT -60 Azores Standard Time
AZT +240 Azerbaijan Time
BNT +480 Brunei Time
BIOT +360 British Indian Ocean Time
BIT -720 Baker Island Time
BOT -240 Bolivia Time
BRST -120 Brasília Summer Time
BRT -180 Brasília Time
BST +360 Bangladesh Standard Time
BST +660 Bougainville Standard Time[6]
BST +60 British Summer Time (British Standard Time from Mar 1968 to Oct 1971)
BTT +360 Bhutan Time
CAT +120 Central Africa Time
CCT +390 Cocos Islands Time
CDT -300 Central Daylight Time (North America)
CDT -240 Cuba Daylight Time[7]
CEST +120 Central European Summer Time
CET +60 Central European Time
CHADT +825 Chatham Daylight Time
CHAST +765 Chatham Standard Time
CHOT +480 Choibalsan Standard Time
CHOST +540 Choibalsan Summer Time
CHST +600 Chamorro Standard Time
CHUT +600 Chuuk Time
CIST -480 Clipperton Island Standard Time
CKT -600 Cook Island Time
CLST -180 Chile Summer Time
CLT -240 Chile Standard Time
COST -240 Colombia Summer Time
COT -300 Colombia Time
CST -360 Central Standard Time (Central America)
CST +480 China Standard Time
CST -300 Cuba Standard Time
CVT -60 Cape Verde Time
CWST +525 Central Western Standard Time (Australia) unofficial
CXT +420 Christmas Island Time
DAVT +420 Davis Time
DDUT +600 Dumont d'Urville Time
DFT +60 AIX-specific equivalent of Central European Time[NB 1]
EASST -300 Easter Island Summer Time
EAST -360 Easter Island Standard Time
EAT +180 East Africa Time
ECT -240 Eastern Caribbean Time (does not recognise DST)
ECT -300 Ecuador Time
EDT -240 Eastern Daylight Time (North America)
EEST +180 Eastern European Summer Time
EET +120 Eastern European Time
EGST +0 Eastern Greenland Summer Time
EGT -60 Eastern Greenland Time
EST -300 Eastern Standard Time (North America)
ET -240 Eastern Time (North America)
FET +180 Further-eastern European Time
FJT +720 Fiji Time
FKST -180 Falkland Islands Summer Time
FKT -240 Falkland Islands Time
FNT -120 Fernando de Noronha Time
GALT -360 Galápagos Time
GAMT -540 Gambier Islands Time
GET +240 Georgia Standard Time
GFT -180 French Guiana Time
GILT +720 Gilbert Island Time
GIT -540 Gambier Island Time
GMT +0 Greenwich Mean Time
GST -120 South Georgia and the South Sandwich Islands Time
GST +240 Gulf Standard Time
GYT -240 Guyana Time
HDT -540 Hawaii–Aleutian Daylight Time
HAEC +120 Heure Avancée d'Europe Centrale (French-language name for CEST)
HST -600 Hawaii–Aleutian Standard Time
HKT +480 Hong Kong Time
HMT +300 Heard and McDonald Islands Time
HOVST +480 Hovd Summer Time
HOVT +420 Hovd Time
ICT +420 Indochina Time
IDLW -720 International Date Line West time zone
IDT +180 Israel Daylight Time
IOT +360 Indian Ocean Time
IRDT +270 Iran Daylight Time
IRKT +480 Irkutsk Time
IRST +210 Iran Standard Time
IST +330 Indian Standard Time
IST +60 Irish Standard Time[8]
IST +120 Israel Standard Time
JST +540 Japan Standard Time
KALT +120 Kaliningrad Time
KGT +360 Kyrgyzstan Time
KOST +660 Kosrae Time
KRAT +420 Krasnoyarsk Time
KST +540 Korea Standard Time
LHST +630 Lord Howe Standard Time
LHST +660 Lord Howe Summer Time
LINT +840 Line Islands Time
MAGT +720 Magadan Time
MART -570 Marquesas Islands Time
MAWT +300 Mawson Station Time
MDT -360 Mountain Daylight Time (North America)
MET +60 Middle European Time
MEST +120 Middle European Summer Time
MHT +720 Marshall Islands Time
MIST +660 Macquarie Island Station Time
MIT -570 Marquesas Islands Time
MMT +390 Myanmar Standard Time
MSK +180 Moscow Time
MST +480 Malaysia Standard Time
MST -420 Mountain Standard Time (North America)
MUT +240 Mauritius Time
MVT +300 Maldives Time
MYT +480 Malaysia Time
NCT +660 New Caledonia Time
NDT -150 Newfoundland Daylight Time
NFT +660 Norfolk Island Time
NOVT +420 Novosibirsk Time [9]
NPT +345 Nepal Time
NST -210 Newfoundland Standard Time
NT -210 Newfoundland Time
NUT -660 Niue Time
NZDT +780 New Zealand Daylight Time
NZST +720 New Zealand Standard Time
OMST +360 Omsk Time
ORAT +300 Oral Time
PDT -420 Pacific Daylight Time (North America)
PET -300 Peru Time
PETT +720 Kamchatka Time
PGT +600 Papua New Guinea Time
PHOT +780 Phoenix Island Time
PHT +480 Philippine Time
PHST +480 Philippine Standard Time
PKT +300 Pakistan Standard Time
PMDT -120 Saint Pierre and Miquelon Daylight Time
PMST -180 Saint Pierre and Miquelon Standard Time
PONT +660 Pohnpei Standard Time
PST -480 Pacific Standard Time (North America)
PWT +540 Palau Time
PYST -180 Paraguay Summer Time
PYT -240 Paraguay Time
RET +240 Réunion Time
ROTT -180 Rothera Research Station Time
SAKT +660 Sakhalin Island Time
SAMT +240 Samara Time
SAST +120 South African Standard Time
SBT +660 Solomon Islands Time
SCT +240 Seychelles Time
SDT -600 Samoa Daylight Time
SGT +480 Singapore Time
SLST +330 Sri Lanka Standard Time
SRET +660 Srednekolymsk Time
SRT -180 Suriname Time
SST -660 Samoa Standard Time
SST +480 Singapore Standard Time
SYOT +180 Showa Station Time
TAHT -600 Tahiti Time
THA +420 Thailand Standard Time
TFT +300 French Southern and Antarctic Time
TJT +300 Tajikistan Time
TKT +780 Tokelau Time
TLT +540 Timor Leste Time
TMT +300 Turkmenistan Time
TRT +180 Turkey Time
TOT +780 Tonga Time
TST +480 Taiwan Standard Time
TVT +720 Tuvalu Time
ULAST +540 Ulaanbaatar Summer Time
ULAT +480 Ulaanbaatar Standard Time
UTC +0 Coordinated Universal Time
UYST -120 Uruguay Summer Time
UYT -180 Uruguay Standard Time
UZT +300 Uzbekistan Time
VET -240 Venezuelan Standard Time
VLAT +600 Vladivostok Time
VOLT +180 Volgograd Time
VOST +360 Vostok Station Time
VUT +660 Vanuatu Time
WAKT +720 Wake Island Time
WAST +120 West Africa Summer Time
WAT +60 West Africa Time
WEST +60 Western European Summer Time
WET +0 Western European Time
WIB +420 Western Indonesian Time
WIT +540 Eastern Indonesian Time
WITA +480 Central Indonesia Time
WGST -120 West Greenland Summer Time
WGT -180 West Greenland Time
WST +480 Western Standard Time
YAKT +540 Yakutsk Time
YEKT +300 Yekaterinburg Time
"""

# The one entry whose display text keeps its historical spelling.
TEXT_EXCEPTIONS = {("ACT", "ASEAN Common Time (proposed)"): "UTC+08:00"}


def utc_offset_text(minutes):
    """'UTC' + sign + two-digit hours [+ ':' two-digit minutes]; U+2212 minus, U+00B1 for zero."""
    sign = "\u00b1" if minutes == 0 else ("+" if minutes > 0 else "\u2212")
    hours, rest = divmod(abs(minutes), 60)
    text = f"UTC{sign}{hours:02d}"
    return text + (f":{rest:02d}" if rest else "")


def main():
    output = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT_OUTPUT
    entries = []
    for line in ENTRIES.strip().splitlines():
        abbr, minutes, name = line.split(" ", 2)
        minutes = int(minutes)
        text = TEXT_EXCEPTIONS.get((abbr, name), utc_offset_text(minutes))
        entries.append({"abbr": abbr, "name": name, "utcOffset": text, "offsetMinutes": minutes})
    keys = list(dict.fromkeys(e["abbr"] for e in entries))
    assert len(keys) == 192 and len(entries) == 207, (len(keys), len(entries))
    lines = ",\n".join(json.dumps(e, ensure_ascii=False) for e in entries)
    output.write_text("[\n" + lines + "\n]\n", encoding="utf-8")


if __name__ == "__main__":
    main()
