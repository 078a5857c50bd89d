#!/usr/bin/env python3
"""Writes the seed inputs of the formatter fuzzers into tests/fuzz-corpus/.

The layouts are those of tools/fuzz/FormatFuzzEntries.h. Run it again after
changing a layout; the fuzzers' own finds are added to the corpora by hand.
"""
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fuzz-corpus")


def text(s, limit):
    b = s.encode("cp1252")
    assert len(b) <= limit
    return bytes([len(b)]) + b


def settings(decimal=".", group=",", date="/", time=":", pos=0, neg=0, digits=2, symbol="$",
             am="AM", pm="PM", short_date="M/d/yyyy", long_date="dddd, MMMM d, yyyy",
             short_time="h:mm AMPM", long_time="h:mm:ss AMPM", month=(0, "January"), day=(0, "Sunday")):
    mark = lambda c: c.encode("cp1252") if c else b"\0"
    out = bytes([0]) + mark(decimal) + mark(group) + mark(date) + mark(time)
    out += bytes([pos + 2, neg + 2, digits + 2])
    out += text(symbol, 8) + text(am, 8) + text(pm, 8)
    for p in (short_date, long_date, short_time, long_time):
        out += text(p, 40)
    out += bytes([month[0]]) + text(month[1], 40) + bytes([day[0]]) + text(day[1], 40)
    return out


SETTINGS = {
    "us": settings(),
    "de": settings(decimal=",", group=".", date=".", symbol="EUR", pos=3, neg=8, short_date="dd.MM.yyyy",
                   short_time="HH:mm", long_time="HH:mm:ss", am="", pm=""),
    "odd": settings(decimal="?", group="~", date="-", time="", pos=7, neg=20, digits=-1, symbol="",
                    short_date="yy/m/d ddd", long_date="'x' dddddd gg ee", month=(11, "Dez")),
    "empty": settings(decimal="", group="", date="", time="", digits=0, symbol="", am="", pm="",
                      short_date="", long_date="", short_time="", long_time=""),
}


def write(target, name, data):
    with open(os.path.join(ROOT, target, name), "wb") as f:
        f.write(data)


def parts(y, mo, d, h, mi, s, ms):
    return bytes([0]) + struct.pack("<H", y) + bytes([mo, d, h, mi, s]) + struct.pack("<H", ms)


PATTERNS = ["c", "dddd, mmmm d, yyyy", "h:nn:ss am/pm", "yyyy-mm-dd hh:nn:ss.zzz", "'quoted' \"text\" /:",
            "ddddd tt", "dddddd t", "gg ee e", "a/p AMPM ampm", "m mm mmm mmmm h m s", "z zzz y yy yyyy"]

for i, p in enumerate(PATTERNS):
    key = list(SETTINGS)[i % len(SETTINGS)]
    write("pattern", "seed-%02d" % i, SETTINGS[key] + parts(2024, 3, 7, 14, 5, 9, 500) + p.encode())
write("pattern", "seed-zero-date", SETTINGS["us"] + parts(0, 0, 0, 0, 0, 0, 0) + b"c dddd mmmm")
write("pattern", "seed-raw-parts", SETTINGS["us"] + bytes([1]) + struct.pack("<7i", -1, 13, 40, 25, 61, 61, 1000)
      + b"c dddd mmmm yyyy hh nn ss zzz")

NUMBERS = [1.0, -2.5, 1 / 3, 1e15, 1e-5, 1.5e-7, -0.0, float("inf"), float("nan"), 5e-324, 1.7976931348623157e308,
           123456789012345678.0, 0.1]
for i, v in enumerate(NUMBERS):
    key = list(SETTINGS)[i % len(SETTINGS)]
    for precision in (15, 18, 2):
        write("number", "seed-%02d-p%d" % (i, precision), SETTINGS[key] + bytes([precision + 2]) + struct.pack("<d", v))

MONEY = [1234.5, -1234.5, -0.004, 0.125, 2.675, 1e16, -1e16, 0.0, float("-inf"), 999999999.995]
for i, v in enumerate(MONEY):
    for key in SETTINGS:
        write("money", "seed-%02d-%s" % (i, key), SETTINGS[key] + struct.pack("<d", v))
