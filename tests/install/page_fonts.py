#!/usr/bin/env python3
"""The font families the page's style sheets name, against the fonts of the Debian packages
that scripts/install-deps lists.

A family meant to be found on Linux must come from a package named in that list itself (a
machine that happens to have the package from elsewhere proves nothing); one the page draws
bold text in must have a bold face there too, or WebKit draws that text at the regular weight.
Every family the UI names must be classified below, so that a new one is not overlooked.

    page_fonts.py [--without PACKAGE]...   (--without: as if the list lacked PACKAGE)
"""

import argparse
import os
import re
import subprocess
import sys

TOP = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

# Found on Linux through install-deps: the weights the page draws in each.
ON_LINUX = {
    "WenQuanYi Micro Hei": {"regular"},  # the Chinese face of the root font stack
    "Noto Sans CJK SC": {"regular", "bold"},  # body text: labels and headings are bold
    "Noto Serif CJK SC": {"regular", "bold"},  # the agreement's bold serif heading
}
# Named for Windows and macOS; Linux goes on down the stack.
ELSEWHERE = {
    "Open Sans", "PingFang SC", "Microsoft YaHei", "Helvetica Neue", "Hiragino Sans GB", "Arial",
    "-apple-system", "BlinkMacSystemFont", "Segoe UI", "Apple Color Emoji", "Segoe UI Emoji",
    "Segoe UI Symbol", "华文中宋", "STZhongsong", "Times New Roman",
}
# Resolved by fontconfig to whatever the machine has.
GENERIC = {"serif", "sans-serif", "monospace", "cursive", "fantasy", "system-ui", "ui-sans-serif",
           "ui-serif", "ui-monospace", "emoji", "math"}
# The widget kit's optional web font, which the page does not load.
NOT_LOADED = {"v-sans", "v-mono"}
# Values that name no family.
KEYWORDS = {"inherit", "initial", "unset", "revert", "revert-layer"}

FONT_FILE = re.compile(r"\.(ttf|ttc|otf|otc|pfb|pcf(\.gz)?)$", re.I)
CSS_DECLARATION = re.compile(r"font-family\s*:\s*([^;}{]+)", re.I)
JS_PROPERTY = re.compile(r"""fontFamily\s*:\s*(['"`])(.+?)\1""")
BOLD = 200  # FC_WEIGHT_BOLD


def families_of(value):
    """The family names of one font-family value, quotes taken off."""
    names = []
    for part in re.findall(r"""'[^']*'|"[^"]*"|[^,]+""", value.replace("!important", "")):
        name = part.strip().strip("'\"").strip()
        if name and name.lower() not in KEYWORDS and not name.startswith("var("):
            names.append(name)
    return names


def named_families(ui):
    """{family: [file, ...]} for every family the UI's own sources name."""
    found = {}
    sources = [os.path.join(ui, "index.html")]
    for folder, dirs, files in os.walk(os.path.join(ui, "src")):
        sources += [os.path.join(folder, f) for f in files if f.endswith((".css", ".vue", ".js", ".html"))]
    for path in sorted(sources):
        if not os.path.exists(path) or path.endswith(".test.js"):
            continue
        with open(path, encoding="utf-8") as f:
            text = f.read()
        values = [m.group(1) for m in CSS_DECLARATION.finditer(text)]
        if path.endswith((".js", ".vue")):
            values += [m.group(2) for m in JS_PROPERTY.finditer(text)]
        for value in values:
            for name in families_of(value):
                found.setdefault(name, []).append(os.path.relpath(path, os.path.dirname(ui)))
    return found


def listed_packages():
    out = subprocess.run(["bash", os.path.join(TOP, "scripts", "install-deps"), "--list"],
                         check=True, stdout=subprocess.PIPE, text=True).stdout
    return [p for p in out.split() if p]


def installed(packages):
    out = subprocess.run(["dpkg-query", "-W", "-f", "${binary:Package}\t${db:Status-Status}\n"] + packages,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    have = {line.split("\t")[0].split(":")[0] for line in out.splitlines() if line.endswith("\tinstalled")}
    return [p for p in packages if p in have]


def provided_faces(packages):
    """{family: {weights}} of the font files the packages install."""
    faces = {}
    if not packages:
        return faces
    out = subprocess.run(["dpkg", "-L"] + packages, check=True, stdout=subprocess.PIPE, text=True).stdout
    files = sorted({f for f in out.splitlines() if FONT_FILE.search(f) and os.path.isfile(f)})
    if not files:
        return faces
    out = subprocess.run(["fc-scan", "--format", "%{family}\t%{weight}\n"] + files,
                         check=True, stdout=subprocess.PIPE, text=True).stdout
    for line in out.splitlines():
        family, _, weight = line.partition("\t")
        numbers = [float(n) for n in re.findall(r"[\d.]+", weight)] or [80]
        for name in family.split(","):
            faces.setdefault(name.strip(), set()).add(max(numbers))
    return faces


def problems(ui, packages, on_linux=ON_LINUX):
    """What is wrong, as lines: families named under `ui` against the fonts of `packages`."""
    found = named_families(ui)
    wrong = []
    if not found:
        wrong.append("no font-family found under ui/: the scan is broken")
    known = set(on_linux) | ELSEWHERE | GENERIC | NOT_LOADED
    for name, where in sorted(found.items()):
        if name not in known:
            wrong.append("%r (%s) is not classified in %s" % (
                name, ", ".join(sorted(set(where))), os.path.relpath(__file__, TOP)))
    for name in sorted(set(on_linux) - set(found)):
        wrong.append("%r is classified as found on Linux, but no style sheet names it" % name)

    present = installed(packages)
    faces = provided_faces(present)
    absent = [p for p in packages if p not in present]
    for name in sorted(set(on_linux) & set(found)):
        weights = faces.get(name)
        if not weights:
            wrong.append("%r, named by %s, comes from no package install-deps lists%s" % (
                name, ", ".join(sorted(set(found[name]))),
                " (of the listed packages, not installed here: %s)" % " ".join(absent) if absent else ""))
        elif "bold" in on_linux[name] and max(weights) < BOLD:
            wrong.append("%r has no bold face among the listed packages: bold text in it is drawn regular" % name)
    return wrong


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--without", action="append", default=[], metavar="PACKAGE")
    args = parser.parse_args()
    wrong = problems(os.path.join(TOP, "ui"), [p for p in listed_packages() if p not in args.without])
    for line in wrong:
        print("page fonts: " + line)
    if wrong:
        return 1
    print("page fonts: %s provided by install-deps" % ", ".join(sorted(ON_LINUX)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
