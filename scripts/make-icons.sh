#!/usr/bin/env bash
# Draws the program icon (a red-pointer knob on the panel's dark plate) with ImageMagick into
# assets/icon: PNGs for the freedesktop icon theme and brakkor.ico for the Windows installer.
# Run by hand when the design changes; the files are kept in the repository.
set -euo pipefail
out=$(cd "$(dirname "$0")/.." && pwd)/assets/icon
mkdir -p "$out"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

# The knob's scale: 13 lamps from 7:30 round to 4:30 on the clock, lit up to the pointer (10:30).
dots=()
while read -r colour x y edge; do
  dots+=(-fill "$colour" -draw "circle $x,$y $edge,$y")
done < <(awk 'BEGIN { for (i = 0; i < 13; i++) { a = (135 + i * 22.5) * 3.14159265 / 180;
                        x = 512 + 330 * cos(a); y = 552 + 330 * sin(a);
                        printf "%s %.1f %.1f %.1f\n", (i <= 4 ? "#ff1e35" : "#4a1117"), x, y, x + 30 } }')

# Drawn once at 1024 pixels and scaled down, so that the small sizes stay smooth.
convert -size 1024x1024 xc:none \
  -fill '#17130f' -draw 'roundrectangle 24,24 1000,1000 180,180' \
  -fill '#2b231c' -draw 'roundrectangle 72,72 952,952 140,140' \
  "${dots[@]}" \
  -stroke '#e8edf2' -strokewidth 28 -fill '#3b3835' -draw 'circle 512,552 512,332' \
  -stroke none -fill '#17130f' -draw 'circle 512,552 512,400' \
  -stroke '#ff1e35' -strokewidth 56 -draw 'line 512,552 386,426' \
  -stroke none -fill '#ff1e35' -draw 'circle 512,552 512,516' \
  "$tmp/big.png"

for size in 16 32 48 64 128 256; do
  convert "$tmp/big.png" -filter Lanczos -resize ${size}x${size} -strip \
    -define png:exclude-chunks=date,time "$out/brakkor-$size.png"
done
# The installer's icon: the classic sizes Windows shows, plus 256 pixels for large views.
convert "$out/brakkor-16.png" "$out/brakkor-32.png" "$out/brakkor-48.png" "$out/brakkor-256.png" "$out/brakkor.ico"
ls -l "$out"
