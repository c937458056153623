#!/usr/bin/env bash
# Draws the sample picture the processing editor previews when no source image is chosen.
# Usage: scripts/draw-butterfly.sh OUTPUT.jpg
set -euo pipefail
out="${1:-app/resources/butterfly.jpg}"
convert -size 640x480 gradient:'#bfe3ff'-'#f7fbff' \
  -fill '#7cc46a' -draw 'ellipse 320,520 420,120 0,360' \
  -fill '#5aa24c' -draw 'ellipse 120,500 200,90 0,360' \
  -stroke '#3b2a1a' -strokewidth 3 \
  -fill '#f28c28' -draw 'ellipse 245,190 95,120 0,360' \
  -fill '#f28c28' -draw 'ellipse 395,190 95,120 0,360' \
  -fill '#e85d1f' -draw 'ellipse 255,320 70,80 0,360' \
  -fill '#e85d1f' -draw 'ellipse 385,320 70,80 0,360' \
  -stroke none \
  -fill '#fff4d6' -draw 'circle 220,160 245,160' -draw 'circle 420,160 445,160' \
  -fill '#3b2a1a' -draw 'circle 215,230 230,230' -draw 'circle 425,230 440,230' \
  -fill '#2b1d12' -draw 'ellipse 320,255 18,120 0,360' -draw 'circle 320,128 340,128' \
  -stroke '#2b1d12' -strokewidth 4 -fill none \
  -draw 'bezier 312,115 290,70 270,55 255,50' -draw 'bezier 328,115 350,70 370,55 385,50' \
  -stroke none -fill '#2b1d12' -draw 'circle 255,50 262,50' -draw 'circle 385,50 392,50' \
  -quality 90 "$out"
