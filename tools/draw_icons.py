#!/usr/bin/env python3
"""Draws the application's icons and the page's logo and favicon from one vector picture.

A soft-cornered square with a blue-to-violet gradient holding a camera whose lens is a
multicoloured circle. Run from the repository's root when the picture changes:
    python3 tools/draw_icons.py
It needs vips (libvips-tools) and ImageMagick's convert; it writes icons/*.png, icons/icon.ico,
icons/icon.icns, ui/public/logo.png and ui/public/quil.svg.
"""
import math
import struct
import subprocess
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
LENS_COLOURS = ["#ef4444", "#f59e0b", "#22c55e", "#06b6d4", "#3b82f6", "#a855f7"]


def lens_wedges(cx, cy, r):
    wedges = []
    step = 2 * math.pi / len(LENS_COLOURS)
    for i, colour in enumerate(LENS_COLOURS):
        a0, a1 = -math.pi / 2 + i * step, -math.pi / 2 + (i + 1) * step
        x0, y0 = cx + r * math.cos(a0), cy + r * math.sin(a0)
        x1, y1 = cx + r * math.cos(a1), cy + r * math.sin(a1)
        wedges.append(
            f'<path d="M{cx},{cy} L{x0:.2f},{y0:.2f} A{r},{r} 0 0,1 {x1:.2f},{y1:.2f} Z" fill="{colour}"/>'
        )
    return "\n    ".join(wedges)


def artwork(view_box="0 0 256 256", size_attributes="", dy=0.0):
    """The picture in a 256-unit square, shifted down by dy units."""
    cx, cy = 128, 142 + dy
    return f"""<svg xmlns="http://www.w3.org/2000/svg" viewBox="{view_box}"{size_attributes}>
  <defs>
    <linearGradient id="back" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#3b82f6"/>
      <stop offset="1" stop-color="#8b5cf6"/>
    </linearGradient>
  </defs>
  <rect x="8" y="{8 + dy}" width="240" height="240" rx="52" fill="url(#back)"/>
  <rect x="92" y="{64 + dy}" width="72" height="32" rx="10" fill="#f8fafc"/>
  <rect x="40" y="{84 + dy}" width="176" height="116" rx="22" fill="#f8fafc"/>
  <circle cx="190" cy="{106 + dy}" r="7" fill="#c4b5fd"/>
  <circle cx="{cx}" cy="{cy}" r="46" fill="#1e1b4b"/>
  <g>
    {lens_wedges(cx, cy, 37)}
  </g>
  <circle cx="{cx}" cy="{cy}" r="12" fill="#1e1b4b"/>
  <circle cx="{cx - 10}" cy="{cy - 10}" r="4" fill="#ffffff" fill-opacity="0.85"/>
</svg>
"""


def run(*command):
    subprocess.run([str(c) for c in command], check=True)


def render(svg, size, out):
    """The picture as a size x size 8-bit RGBA PNG."""
    run("vips", "thumbnail", f"{svg}", out, size, "--height", size, "--size", "force")


def write_icns(pngs, out):
    """An Apple icon file whose entries are PNG streams, by entry type."""
    chunks = b"".join(kind.encode() + struct.pack(">I", 8 + len(data)) + data for kind, data in pngs)
    out.write_bytes(b"icns" + struct.pack(">I", 8 + len(chunks)) + chunks)


def main():
    icons = ROOT / "icons"
    public = ROOT / "ui" / "public"
    icons.mkdir(exist_ok=True)
    public.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        work = Path(work)
        master = work / "icon.svg"
        master.write_text(artwork(size_attributes=' width="1024" height="1024"'))
        sizes = [16, 32, 48, 64, 128, 256, 512, 1024]
        rendered = {}
        for size in sizes:
            rendered[size] = work / f"{size}.png"
            render(master, size, rendered[size])

        run("vips", "copy", rendered[32], icons / "32x32.png")
        run("vips", "copy", rendered[128], icons / "128x128.png")
        run("vips", "copy", rendered[256], icons / "128x128@2x.png")
        run("convert", *(rendered[s] for s in [16, 32, 48, 64, 128, 256]), icons / "icon.ico")
        icns_entries = {"ic11": 32, "ic12": 64, "ic07": 128, "ic13": 256, "ic08": 256, "ic14": 512, "ic09": 512,
                        "ic10": 1024}
        write_icns([(kind, rendered[size].read_bytes()) for kind, size in icns_entries.items()], icons / "icon.icns")

        # The logo of the empty screen: the picture on a transparent 886 x 850 canvas.
        logo = work / "logo-square.png"
        render(master, 850, logo)
        run("vips", "embed", logo, public / "logo.png", 18, 0, 886, 850, "--extend", "background",
            "--background", "0 0 0 0")

    # The favicon: 31.88 x 32 units over a 256 x 257 view box.
    (public / "quil.svg").write_text(artwork("0 0 256 257", ' width="31.88" height="32"', dy=0.5))


if __name__ == "__main__":
    main()
