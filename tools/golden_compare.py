#!/usr/bin/env python3
"""Compares two folders of golden performances written with TVG_GOLDEN_DUMP: for each file, the
largest sample difference in dB below that performance's peak (before a change of sound is
recorded). Usage: golden_compare.py BEFORE_DIR AFTER_DIR"""
import math
import os
import struct
import sys


def samples(path):
    with open(path, "rb") as f:
        data = f.read()
    return struct.unpack("<%df" % (len(data) // 4), data)


def main(before, after):
    worst = -math.inf
    for name in sorted(os.listdir(before)):
        a = samples(os.path.join(before, name))
        b = samples(os.path.join(after, name))
        if len(a) != len(b):
            print("%-48s length %d != %d" % (name, len(a), len(b)))
            continue
        peak = max((abs(v) for v in a), default=0.0)
        diff = max((abs(x - y) for x, y in zip(a, b)), default=0.0)
        if diff == 0.0:
            db = -math.inf
        elif peak == 0.0:
            db = math.inf
        else:
            db = 20.0 * math.log10(diff / peak)
        worst = max(worst, db)
        print("%-48s peak %.4f  largest difference %s" % (name, peak, "identical" if diff == 0.0 else "%.1f dB" % db))
    print("worst: %s" % ("identical" if worst == -math.inf else "%.1f dB below peak" % worst))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
