#!/usr/bin/env bash
# scripts/screenshots on a build made already (the one given): each picture is
# written, is as large as the window it shows (by the PNG's own header, against
# the X server's size of the window), and isn't blank. Skipped (77) without
# Xvfb, xdotool or ImageMagick.
#   tests/scripts/screenshots.sh <build folder>
set -euo pipefail
build=$(realpath "$1")
cd "$(dirname "$0")/../.."
. scripts/lib.sh

for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool (scripts/deps xvfb xdotool imagemagick)"; exit 77; }
done

temp_dir scratch screenshots-test
scripts/screenshots "$build" "$scratch/pictures" | tee "$scratch/out"

# The PNG header's width and height (big-endian, after the signature and
# the IHDR chunk's length and type).
png_size() {
  local -a b
  read -r -a b < <(od -An -tu1 -j16 -N8 "$1")
  echo "$(((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]))x$(((b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7]))"
}

failed=0
for picture in import-question.png main-window.png status-window.png picker.png; do
  file=$scratch/pictures/$picture
  if [ ! -s "$file" ]; then
    echo "FAILED: $picture not written" >&2
    failed=1
    continue
  fi
  window=$(awk -v p="$picture" '$1 == "picture" && $2 == p { print $5 }' "$scratch/out")
  size=$(png_size "$file")
  if [ -z "$window" ] || [ "$size" != "$window" ]; then
    echo "FAILED: $picture is $size, its window ${window:-unknown}" >&2
    failed=1
  fi
  # A window drawn has text and frames: far more than the one or two colours
  # of a blank or black capture.
  colours=$(convert "$file" -format '%k' info:)
  if [ "$colours" -lt 16 ]; then
    echo "FAILED: $picture has only $colours colours" >&2
    failed=1
  fi
done
exit "$failed"
