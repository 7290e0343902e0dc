#!/usr/bin/env python3
"""Mends the LV2 description JUCE 7.0.5 generates; running it again changes nothing.

- Scale points: JUCE writes every choice's and switch's scale points at normalised values (0 to 1)
  while the parameter itself ranges over its item numbers (0 to n-1), so hosts pick the wrong label
  for a value. Scale point k becomes minimum + k * (maximum - minimum) / (n - 1).
- The maintainer's e-mail: with none set, JUCE writes "foaf:mbox <>", a reference to the
  description file itself, which hosts then show as the author's address. The empty line goes.
"""
import re
import sys

NUMBER = r"(-?[0-9.eE+-]+)"


def fix_block(block):
    if "lv2:scalePoint" not in block:
        return block
    minimum = float(re.search(r"lv2:minimum " + NUMBER, block).group(1))
    maximum = float(re.search(r"lv2:maximum " + NUMBER, block).group(1))
    count = len(re.findall(r"rdf:value ", block))
    if count < 2:
        return block
    step = (maximum - minimum) / (count - 1)
    values = iter("%g" % (minimum + k * step) for k in range(count))
    return re.sub(r"rdf:value " + NUMBER, lambda _: "rdf:value " + next(values), block)


EMPTY_MBOX = re.compile(r"^[ \t]*foaf:mbox <> ;[ \t]*\n", re.MULTILINE)


def main(path):
    with open(path, encoding="utf-8") as source:
        text = source.read()
    fixed = "\n\n".join(fix_block(block) for block in text.split("\n\n"))
    fixed = EMPTY_MBOX.sub("", fixed)
    if fixed != text:
        with open(path, "w", encoding="utf-8") as target:
            target.write(fixed)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: lv2_description.py path/to/dsp.ttl")
    main(sys.argv[1])
