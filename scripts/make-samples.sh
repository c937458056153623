#!/usr/bin/env bash
# Draws a handful of sample photographs in several file formats, so the main job has something
# to convert. Usage: scripts/make-samples.sh FOLDER
set -euo pipefail
dir="$1"
mkdir -p "$dir/more"
[ -f "$dir/sunset.jpg" ] && exit 0
convert -size 1600x1067 gradient:'#ff9a3c'-'#3a1c71' \
  -fill '#ffd36e' -draw 'circle 800,760 800,620' \
  -fill '#1b1035' -draw 'rectangle 0,800 1600,1067' "$dir/sunset.jpg"
convert -size 1200x900 -seed 7 plasma:'#2e8b57'-'#a0d8ef' "$dir/meadow.png"
convert -size 2000x1333 -seed 11 plasma:'#556270'-'#c7f464' -blur 0x2 "$dir/more/hills.tif"
convert -size 900x1200 gradient:'#e0eafc'-'#cfdef3' \
  -fill '#6d597a' -draw 'roundrectangle 150,200 750,1000 40,40' \
  -fill '#eaac8b' -draw 'circle 450,600 450,420' "$dir/more/portrait.bmp"
convert -size 640x480 -seed 3 plasma:fractal "$dir/more/abstract.gif"
cp "$(dirname "$0")/../app/resources/butterfly.jpg" "$dir/butterfly.jpg"
