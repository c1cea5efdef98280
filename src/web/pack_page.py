#!/usr/bin/env python3
"""Makes the one self-contained page: the HTML template with the style, the
fonts (as base64 data), the page's script and the module (whose script holds
the WebAssembly) written into it."""
import argparse
import base64
import os

parser = argparse.ArgumentParser()
parser.add_argument("--out", required=True)
parser.add_argument("--html", required=True)
parser.add_argument("--css", required=True)
parser.add_argument("--script", required=True)
parser.add_argument("--module", required=True)
parser.add_argument("fonts", nargs="+", help="LiberationSans-FACE.woff files")
args = parser.parse_args()


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


FACES = {"Regular": ("normal", "normal"), "Bold": ("bold", "normal"), "BoldItalic": ("bold", "italic")}
font_rules = []
for path in args.fonts:
    face = os.path.basename(path).rsplit(".", 1)[0].split("-", 1)[1]
    weight, style = FACES[face]
    with open(path, "rb") as f:
        data = base64.b64encode(f.read()).decode("ascii")
    font_rules.append(
        '@font-face { font-family: "Liberation Sans"; font-weight: %s; font-style: %s; '
        'src: url(data:font/woff;base64,%s) format("woff"); }' % (weight, style, data))

page = read(args.html)
# The scripts go in as they are; "</script" cannot occur in them.
for name in (args.script, args.module):
    if "</script" in read(name).lower():
        raise SystemExit(f"{name} holds </script")
parts = {
    "/*@FONTS@*/": "\n".join(font_rules),
    "/*@CSS@*/": read(args.css),
    "/*@PAGE_JS@*/": read(args.script),
    "/*@MODULE_JS@*/": read(args.module),
}
for marker, text in parts.items():
    if page.count(marker) != 1:
        raise SystemExit(f"the template must hold {marker} once")
    before, after = page.split(marker)
    page = before + text + after
tmp = args.out + ".tmp"
with open(tmp, "w", encoding="utf-8") as f:
    f.write(page)
os.replace(tmp, args.out)
