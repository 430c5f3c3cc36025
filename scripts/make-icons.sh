#!/usr/bin/env bash
# Draws the program's icons (resources/icons/*.png) with ImageMagick. The PNGs are committed;
# run this again only to change the art.
set -euo pipefail
cd "$(dirname "$0")/../resources/icons"

# The gate: a post with a striped barrier arm, on a rounded tile.
gate() { # $1 tile colour, $2 output
    convert -size 64x64 xc:none \
        -fill "$1" -stroke '#1b2a41' -strokewidth 2 -draw 'roundrectangle 3,3 60,60 12,12' \
        -stroke none -fill '#f4f4f4' -draw 'rectangle 10,18 54,28' \
        -fill '#d62828' -draw 'rectangle 14,18 20,28' -draw 'rectangle 28,18 34,28' \
        -draw 'rectangle 42,18 48,28' \
        -fill '#37474f' -draw 'rectangle 8,14 14,52' -draw 'rectangle 4,50 20,55' \
        -fill '#ffd166' -draw 'circle 11,14 11,10' \
        "$2"
}
gate '#3d7ab8' MAINICON.png
# Connected: the same gate on green, with a lit signal.
gate '#2e9e5b' Z_CONNECT.png
convert Z_CONNECT.png -fill '#ffffff' -stroke '#1b2a41' -strokewidth 2 -draw 'circle 44,44 44,35' \
    -fill '#7bd389' -stroke none -draw 'circle 44,44 44,39' Z_CONNECT.png

# Button pictures (32x32).
convert -size 32x32 xc:none -stroke '#1f6f3f' -strokewidth 3 -fill none \
    -draw 'line 4,16 18,16' -fill '#2e9e5b' -stroke '#1f6f3f' -strokewidth 1 \
    -draw 'polygon 16,8 28,16 16,24' OnLine.png
convert -size 32x32 xc:none -stroke '#b71c1c' -strokewidth 4 \
    -draw 'line 8,8 24,24' -draw 'line 24,8 8,24' OffLine.png
convert -size 32x32 xc:none -fill '#607d8b' -stroke '#37474f' -strokewidth 1 \
    -draw 'circle 16,16 16,5' -fill '#eceff1' -draw 'circle 16,16 16,11' \
    -fill '#37474f' -stroke none \
    -draw 'rectangle 14,2 18,7' -draw 'rectangle 14,25 18,30' \
    -draw 'rectangle 2,14 7,18' -draw 'rectangle 25,14 30,18' Setting.png
