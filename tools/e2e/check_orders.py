#!/usr/bin/env python3
"""Independent check of the expected ORDERS documents of the sample database.

Rebuilds every row of ORDERS.htm from the sample generator's recipe
(tools/sampledb/SampleDb.cpp: the seeded generator, the notes, the field
values) and from the document and cell text rules, written here again
without the tool's code, and compares the result with the fixture files.

  tools/e2e/check_orders.py [fixture-folder]   (default tests/fixtures/expected)
"""
import datetime
import decimal
import sys
from pathlib import Path

MASK = 0xFFFFFFFF


class Lcg:
    def __init__(self, seed):
        self.state = seed

    def next(self, bound):
        self.state = (self.state * 1664525 + 1013904223) & MASK
        return (self.state >> 8) % bound


NOTES = [
    "",
    "Call before delivery.",
    "Leave at the back door.",
    "Customer asked for an invoice in duplicate and for the goods to be packed in two boxes.",
    "Line one of the instructions\r\nLine two: ring twice\r\nLine three: ask for Mrs. M\u00fcller\r\n",
    "".join(f"Delivery log entry {i}: parcel scanned at the depot and handed on.\r\n" for i in range(1, 61)),
    "Express",
    "Gift wrapping with a card saying \"Happy birthday, Jos\u00e9!\" \u2013 no prices on the packing slip.",
]


def rows():
    """The values of the 40 orders, in the generator's order of drawing."""
    rng = Lcg(19960504)
    out = []
    for i in range(40):
        r = {"OrderNo": 5001 + i, "CustNo": 1001 + rng.next(12)}
        day = rng.next(28)
        month = 1 + i % 12
        hour = 8 + rng.next(10)
        minute = rng.next(60)
        cents = 1000 + rng.next(250000)
        items = 1 + rng.next(20)
        # The millisecond is drawn before the second, as the generator does.
        ms = rng.next(1000)
        second = rng.next(60)
        discount = None if i % 5 == 0 else rng.next(16) / 100.0
        year = 1999 + i // 12
        r["OrderDate"] = datetime.date(year, month, 1 + day)
        r["ShipTime"] = None if i % 9 == 4 else (hour, minute, 0)
        r["Entered"] = (datetime.date(year, month, 1 + day), hour, minute, second, ms)
        amount = cents / 100.0
        r["Amount"] = -amount if i == 7 else amount
        r["Discount"] = discount
        r["Paid"] = i % 3 != 0
        r["Items"] = items
        tax = cents * 19 // 100
        r["Tax"] = ("-" if i == 7 else "") + f"{tax // 100}.{tax % 100:02d}"
        r["Notes"] = NOTES[i % len(NOTES)] or None
        out.append(r)
    return out


class Settings:
    def __init__(self, **kw):
        self.__dict__.update(kw)


FALLBACK = Settings(dec=".", grp=",", sym="", pos=0, neg=0, digits=0, date=lambda d: f"{d.month}/{d.day}/{d.year % 100:02d}",
                    time=lambda h, m, s: f"{(h % 12) or 12}:{m:02d}:{s:02d} {'am' if h < 12 else 'pm'}")
ODD = Settings(dec="?", grp="~", sym="EUR", pos=3, neg=8, digits=3, date=lambda d: f"{d.year:04d}-{d.month:02d}-{d.day:02d}",
               time=lambda h, m, s: f"{(h % 12) or 12:02d}.{m:02d}.{s:02d} {'vorm' if h < 12 else 'nachm'}")
POS_ROWS = ["$*", "*$", "$ *", "* $"]
NEG_ROWS = ["($*)", "-$*", "$-*", "$*-", "(*$)", "-*$", "*-$", "*$-", "-* $", "-$ *", "* $-", "$ *-", "$ -*", "*- $",
            "($ *)", "(* $)"]


def money(v, s):
    # The 18-digit decimal form of the double, rounded half up to `digits` places.
    d = decimal.Decimal(f"{v:.17e}").quantize(decimal.Decimal(1).scaleb(-s.digits), rounding=decimal.ROUND_HALF_UP)
    neg = d < 0
    whole, _, frac = f"{abs(d):f}".partition(".")
    groups = []
    while len(whole) > 3:
        groups.insert(0, whole[-3:])
        whole = whole[:-3]
    groups.insert(0, whole)
    number = s.grp.join(groups) + (s.dec + frac if s.digits else "")
    row = NEG_ROWS[s.neg] if neg and d != 0 else POS_ROWS[s.pos]
    return row.replace("$", "\0").replace("*", number).replace("\0", s.sym)


def general(v, s):
    text = repr(float(f"{v:.15g}"))  # the values here need no scientific form
    if text.endswith(".0"):
        text = text[:-2]
    return text.replace(".", s.dec)


def cell(name, v, s):
    if v is None:
        return "&nbsp;"
    if name in ("OrderNo", "CustNo", "Items"):
        return str(v)
    if name == "OrderDate":
        return s.date(v)
    if name == "ShipTime":
        return s.time(*v)
    if name == "Entered":
        date, h, m, sec, ms = v
        return s.date(date) + (" " + s.time(h, m, sec) if (h, m, sec) != (0, 0, 0) else "")
    if name == "Amount":
        return money(v, s)
    if name == "Discount":
        return general(v, s)
    if name == "Paid":
        return "True" if v else "False"
    if name == "Tax":
        return v.replace(".", s.dec).rstrip("0").rstrip(s.dec) if "." in v else v
    if name == "Notes":
        return v.replace("\r\n", "\n").replace("\n", "\r\n")
    raise KeyError(name)


FIELDS = ["OrderNo", "CustNo", "OrderDate", "ShipTime", "Entered", "Amount", "Discount", "Paid", "Items", "Tax", "Notes"]


def document(s):
    text = ('<!DOCTYPE html PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">\r\n<html>\r\n<head>\r\n'
            '  <meta content="text/html;charset=WIN1252" http-equiv="Content-Type">\r\n'
            "  <title>ORDERS</title>\r\n</head>\r\n<body>\r\n"
            '<Table Width="100%" Border=1>\r\n<TR>' + "".join(f"<TH>{f}</TH>" for f in FIELDS) + "</TR>\r\n")
    for r in rows():
        text += "<TR>" + "".join(f"<TD>{cell(f, r[f], s)}</TD>" for f in FIELDS) + "</TR>\r\n"
    text += "</Table>\r\n</body>\r\n</html>\r\n"
    return text.encode("cp1252")


def main():
    root = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2] / "tests/fixtures/expected"
    failed = False
    for folder, s in (("sample", FALLBACK), ("sample-odd", ODD)):
        want = document(s)
        have = (root / folder / "ORDERS.htm").read_bytes()
        if want == have:
            print(f"{folder}/ORDERS.htm: {len(have)} bytes, as rebuilt")
            continue
        failed = True
        at = next((i for i, (a, b) in enumerate(zip(want, have)) if a != b), min(len(want), len(have)))
        print(f"{folder}/ORDERS.htm differs at byte {at}:\n  rebuilt: {want[at - 60:at + 60]!r}\n  fixture: {have[at - 60:at + 60]!r}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
