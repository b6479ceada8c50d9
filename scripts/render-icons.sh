#!/usr/bin/env bash
# Renders the checked-in PNG pictures from their SVG sources under data/icons/. Run it after
# changing an SVG (needs rsvg-convert from librsvg2-bin); the build itself only uses the PNGs.
set -euo pipefail
cd "$(dirname "$0")/../data/icons"
for size in 16 24 32 48 64 128 256; do
    mkdir -p "hicolor/${size}x${size}"
    rsvg-convert -w "$size" -h "$size" varnowe-tessary-pro.svg -o "hicolor/${size}x${size}/varnowe-tessary-pro.png"
done
for svg in actions/*.svg; do
    name=$(basename "$svg" .svg)
    for size in 16 32 64; do
        mkdir -p "actions/$size"
        rsvg-convert -w "$size" -h "$size" "$svg" -o "actions/$size/$name.png"
    done
done
