#!/usr/bin/python3
"""Fetches the embedded fonts and their licence texts.

Montserrat (four weights) comes from the npm package @expo-google-fonts/montserrat,
the tuner's display font from Debian's fonts-dseg, and the music font is Noto Music
from @fontsource/noto-music, whose WOFF subsets are merged into one TrueType file
(Debian's Noto Music has no ">" glyph, which the metronome's accent mark needs).
Versions are pinned, so the output is the same on every run.
"""
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

from fontTools import merge
from fontTools.ttLib import TTFont

OUT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

MONTSERRAT_PKG = "@expo-google-fonts/montserrat@0.4.2"
NOTO_MUSIC_PKG = "@fontsource/noto-music@5.3.0"
DSEG_FILE = "/usr/share/fonts/truetype/dseg/DSEG14Classic-Regular.ttf"
DSEG_COPYRIGHT = "/usr/share/doc/fonts-dseg/copyright"

MONTSERRAT_WEIGHTS = {"Bold": "700Bold", "Medium": "500Medium", "Regular": "400Regular", "Light": "300Light"}

# Characters the program draws with each font (checked again by the resource tests).
TUNER_CHARS = "0123456789 Hz"
ACCENT_CHARS = ">"


def npm_unpack(package, workdir):
    tgz = subprocess.run(["npm", "pack", package, "--silent"], cwd=workdir, check=True,
                         capture_output=True, text=True).stdout.strip().splitlines()[-1]
    dest = os.path.join(workdir, package.split("/")[1].split("@")[0])
    os.makedirs(dest)
    with tarfile.open(os.path.join(workdir, tgz)) as tar:
        tar.extractall(dest)
    return os.path.join(dest, "package")


def require_chars(path, chars):
    cmap = TTFont(path).getBestCmap()
    missing = [c for c in chars if ord(c) not in cmap]
    if missing:
        sys.exit(f"{path}: no glyph for {missing!r}")


def main():
    if not os.path.exists(DSEG_FILE):
        sys.exit("fonts-dseg is not installed (scripts/install-deps.sh --with-asset-tools)")
    with tempfile.TemporaryDirectory() as work:
        montserrat = npm_unpack(MONTSERRAT_PKG, work)
        for weight, folder in MONTSERRAT_WEIGHTS.items():
            shutil.copyfile(os.path.join(montserrat, folder, f"Montserrat_{folder}.ttf"),
                            os.path.join(OUT, f"Montserrat_{weight}.ttf"))
        shutil.copyfile(os.path.join(montserrat, "LICENSE_FONT"), os.path.join(OUT, "Montserrat_OFL.txt"))

        noto = npm_unpack(NOTO_MUSIC_PKG, work)
        subsets = []
        for subset in ("latin", "latin-ext", "music"):
            font = TTFont(os.path.join(noto, "files", f"noto-music-{subset}-400-normal.woff"),
                          recalcTimestamp=False)
            font.flavor = None
            path = os.path.join(work, f"noto-music-{subset}.ttf")
            font.save(path)
            subsets.append(path)
        merged = merge.Merger().merge(subsets)
        # keep the subsets' own dates so that every run writes the same bytes
        merged.recalcTimestamp = False
        first = TTFont(subsets[0])
        merged["head"].created = first["head"].created
        merged["head"].modified = first["head"].modified
        merged.save(os.path.join(OUT, "NotoMusic_Regular.ttf"))
        shutil.copyfile(os.path.join(noto, "LICENSE"), os.path.join(OUT, "NotoMusic_OFL.txt"))

    shutil.copyfile(DSEG_FILE, os.path.join(OUT, "tuner_digital_font.ttf"))
    shutil.copyfile(DSEG_COPYRIGHT, os.path.join(OUT, "tuner_digital_font_LICENSE.txt"))

    require_chars(os.path.join(OUT, "tuner_digital_font.ttf"), TUNER_CHARS)
    require_chars(os.path.join(OUT, "NotoMusic_Regular.ttf"), ACCENT_CHARS)
    print("fonts done")


if __name__ == "__main__":
    main()
