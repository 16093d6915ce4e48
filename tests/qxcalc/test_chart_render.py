#!/usr/bin/env python3
"""qxcalc's chart as a user sees it: the sample chart and a chart of 20
bars, rendered by headless Chromium to PNG, have the declared size and, in
every panel, the colours of the series it declares, plus text in the title
and under the last panel. Skipped (status 77) where Chromium is absent.

usage: test_chart_render.py QXCALC BARS.csv
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib
from xml.etree import ElementTree

CHROMIUM = "/usr/bin/chromium"
SVG = "{http://www.w3.org/2000/svg}"

CHARTS = [
    ("sample", None, ["MTM", "10", "VR", "26", "VRXG", "10", "5",
                      "VOLXG", "5", "0", "2.0", "EMA", "--series", "close",
                      "12", "DMA", "--series", "close", "0.1", "KSTVAR", "3",
                      "5", "8", "13", "DDEXG", "3", "0"]),
    ("20 bars", 20, ["MTM", "3", "VOLXG", "3", "0", "1.1", "EMA", "--series",
                     "close", "3", "VR", "5", "--size", "900x600", "--log"]),
]


def decode_png(data):
    """Width, height and rows of RGB triples of an 8-bit RGB or RGBA PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    position, chunks, header = 8, [], None
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks.append(body)
        position += 12 + length
    width, height, depth, colour = header[:4]
    assert depth == 8 and colour in (2, 6), f"PNG depth {depth} colour {colour}"
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(chunks))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        if kind == 1:
            for i in range(channels, stride):
                line[i] = (line[i] + line[i - channels]) & 255
        elif kind == 2:
            for i in range(stride):
                line[i] = (line[i] + previous[i]) & 255
        elif kind == 3:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                line[i] = (line[i] + ((left + previous[i]) >> 1)) & 255
        elif kind == 4:
            for i in range(stride):
                a = line[i - channels] if i >= channels else 0
                b = previous[i]
                c = previous[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                predictor = a if pa <= pb and pa <= pc else b if pb <= pc else c
                line[i] = (line[i] + predictor) & 255
        rows.append(bytes(line) if channels == 3 else bytes(
            v for i, v in enumerate(line) if i % 4 != 3))
        previous = line
    return width, height, rows


def count_colour(rows, box, colour, tolerance=48):
    x0, y0, x1, y1 = (int(round(v)) for v in box)
    r, g, b = (int(colour[i:i + 2], 16) for i in (1, 3, 5))
    found = 0
    for y in range(max(0, y0), min(len(rows), y1)):
        row = rows[y]
        for x in range(max(0, x0), min(len(row) // 3, x1)):
            p = row[3 * x:3 * x + 3]
            if (abs(p[0] - r) <= tolerance and abs(p[1] - g) <= tolerance
                    and abs(p[2] - b) <= tolerance):
                found += 1
    return found


def render(svg, png, width, height, folder):
    command = [CHROMIUM, "--headless", "--disable-gpu",
               "--disable-background-networking", "--disable-component-update",
               "--disable-sync", "--no-first-run",
               "--user-data-dir=" + tempfile.mkdtemp(dir=folder),
               "--screenshot=" + png, f"--window-size={width},{height}",
               "file://" + svg]
    if os.geteuid() == 0:
        command.insert(1, "--no-sandbox")
    subprocess.run(command, capture_output=True, timeout=120, check=True)


def check_chart(label, svg_path, png_path):
    failures = []
    svg = ElementTree.parse(svg_path).getroot()
    width, height = int(float(svg.get("width"))), int(float(svg.get("height")))
    got_width, got_height, rows = decode_png(open(png_path, "rb").read())
    if (got_width, got_height) != (width, height):
        return [f"{label}: PNG is {got_width}x{got_height}, the SVG declares "
                f"{width}x{height}"]
    panels = [g for g in svg.iter(SVG + "g") if g.get("class") == "panel"]
    bottom = 0
    for panel in panels:
        x, y = float(panel.get("data-x")), float(panel.get("data-y"))
        w, h = float(panel.get("data-width")), float(panel.get("data-height"))
        bottom = max(bottom, y + h)
        for colour in panel.get("data-series").split():
            # Inside the plot (and the value label at its right end), and
            # in the legend line above it.
            inside = count_colour(rows, (x + 1, y + 1, x + w + 70, y + h - 1),
                                  colour)
            legend = count_colour(rows, (x, y - 17, x + w, y), colour)
            if inside < 12 or legend < 8:
                failures.append(f"{label}: panel {panel.get('data-label')!r}: "
                                f"{inside} pixels of {colour} inside, "
                                f"{legend} in the legend")
    title_ink = count_colour(rows, (0, 0, width, 30), "#000000", 90)
    axis_ink = count_colour(rows, (0, bottom + 6, width, bottom + 24),
                            "#333333", 70)
    if title_ink < 100 or axis_ink < 60:
        failures.append(f"{label}: {title_ink} dark pixels in the title, "
                        f"{axis_ink} under the last panel")
    print(f"{label}: {width}x{height}, {len(panels)} panels"
          f"{'' if failures else ', each with its colours'}")
    return failures


def main():
    qxcalc, sample = map(os.path.abspath, sys.argv[1:3])
    if not os.path.exists(CHROMIUM):
        print(f"skipped: no Chromium at {CHROMIUM} (scripts/setup.sh "
              "installs it)")
        return 77
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for label, bars, args in CHARTS:
            source = sample
            if bars:
                source = os.path.join(folder, "bars.csv")
                with open(sample) as f, open(source, "w") as out:
                    out.writelines(f.readlines()[:bars + 1])
            svg_path = os.path.join(folder, "chart.svg")
            png_path = os.path.join(folder, "chart.png")
            subprocess.run([qxcalc, source, "--chart", svg_path, *args],
                           check=True, capture_output=True)
            root = ElementTree.parse(svg_path).getroot()
            render(svg_path, png_path, int(float(root.get("width"))),
                   int(float(root.get("height"))), folder)
            failures += check_chart(label, svg_path, png_path)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
