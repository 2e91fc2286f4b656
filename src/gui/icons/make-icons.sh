#!/usr/bin/env bash
# Draws the toolbar icons (24 x 24 PNG) and the program icon with ImageMagick.
# Run from this folder after changing a drawing; the PNGs are committed.
set -euo pipefail
cd "$(dirname "$0")"
edge="#303030"
hi="#3a7bd5"
base() { convert -size 24x24 xc:none "$@"; }

# Cube in oblique projection; $1 the face to highlight.
cube() {
    local face=$1 out=$2 poly
    case $face in
        top) poly="3,8 9,2 21,2 15,8" ;;
        bottom) poly="3,20 9,14 21,14 15,20" ;;
        front) poly="3,8 15,8 15,20 3,20" ;;
        back) poly="9,2 21,2 21,14 9,14" ;;
        left) poly="3,8 9,2 9,14 3,20" ;;
        right) poly="15,8 21,2 21,14 15,20" ;;
    esac
    base -fill "$hi" -stroke none -draw "polygon $poly" \
        -fill none -stroke "#a0a0a0" -strokewidth 1 -draw "polyline 9,2 9,14 21,14" -draw "line 3,20 9,14" \
        -stroke "$edge" -draw "rectangle 3,8 15,20" -draw "polyline 3,8 9,2 21,2 15,8" \
        -draw "polyline 21,2 21,14 15,20" "$out"
}
cube top view_top.png
cube bottom view_bottom.png
cube front view_front.png
cube back view_back.png
cube left view_left.png
cube right view_right.png
base -stroke "$edge" -strokewidth 1 -fill "#c9daf2" -draw "polygon 12,2 21,7 12,12 3,7" \
    -fill "#7aa4e0" -draw "polygon 3,7 12,12 12,22 3,17" -fill "$hi" -draw "polygon 12,12 21,7 21,17 12,22" \
    view_isometric.png

# Magnifier with a sign inside the lens.
magnifier() {
    local out=$1; shift
    base -stroke "$edge" -strokewidth 2 -fill "#eaf2fc" -draw "circle 10,10 10,3" \
        -strokewidth 3 -draw "line 15,15 21,21" -strokewidth 2 "$@" "$out"
}
magnifier zoom_in.png -draw "line 6,10 14,10" -draw "line 10,6 10,14"
magnifier zoom_out.png -draw "line 6,10 14,10"
magnifier zoom_all.png -fill none -strokewidth 1 -draw "rectangle 7,7 13,13"
base -stroke "$edge" -strokewidth 2 -fill "#eaf2fc" -draw "circle 10,10 10,3" -strokewidth 3 -draw "line 15,15 21,21" \
    -strokewidth 1 -fill "$edge" -draw "polygon 10,5 7,9 13,9" -draw "polygon 10,15 7,11 13,11" zoom_dynamic.png
base -stroke "$edge" -strokewidth 1 -fill none -draw "stroke-dasharray 2 2 rectangle 2,2 16,14" \
    -stroke "$edge" -strokewidth 2 -fill "#eaf2fc" -draw "circle 15,15 15,10" -strokewidth 3 -draw "line 18,18 22,22" \
    zoom_window.png
base -stroke "$hi" -strokewidth 2 -fill none -draw "arc 3,5 21,19 200,520" -stroke none -fill "$hi" \
    -draw "polygon 3,9 1,15 8,13" -stroke "$edge" -strokewidth 1 -draw "line 12,3 12,21" -draw "line 3,12 21,12" \
    orbit_pan.png
base -strokewidth 2 -stroke "#d02020" -draw "line 6,18 21,18" -stroke "#20a020" -draw "line 6,18 6,3" \
    -stroke "#2040d0" -draw "line 6,18 1,23" -stroke none -fill "#d02020" -draw "polygon 23,18 18,15 18,21" \
    -fill "#20a020" -draw "polygon 6,1 3,6 9,6" global_axis.png
# Shaded sphere: discs growing lighter towards the light.
base -stroke none -fill "#1f3f70" -draw "circle 12.0,12.0 22.0,12.0" -fill "#2d5896" -draw "circle 11.4,11.4 20.1,11.4" -fill "#4272b5" -draw "circle 10.8,10.8 18.1,10.8" -fill "#6892cc" -draw "circle 10.2,10.2 16.1,10.2" -fill "#93b3de" -draw "circle 9.6,9.6 14.2,9.6" -fill "#c0d4ee" -draw "circle 9.0,9.0 12.2,9.0" -fill "#eef4fb" -draw "circle 8.4,8.4 10.3,8.4" shading.png
base -stroke black -strokewidth 3 -fill none -draw "ellipse 12,12 9,9 0,360" profile.png
base -stroke "$edge" -strokewidth 1 -fill "#f0f0f0" -draw "polygon 2,20 12,3 22,20" \
    -fill none -draw "polygon 7,11.5 17,11.5 12,20" mesh.png
base -fill "$edge" -stroke none -draw "circle 4,5 5.6,5" -draw "circle 12,4 13.6,4" -draw "circle 20,6 21.6,6" \
    -draw "circle 6,13 7.6,13" -draw "circle 14,12 15.6,12" -draw "circle 20,15 21.6,15" \
    -draw "circle 4,20 5.6,20" -draw "circle 12,20 13.6,20" -draw "circle 19,21 20.6,21" node.png
base -stroke "$edge" -strokewidth 2 -fill none -draw "bezier 2,20 12,12 12,12 22,20" \
    -stroke "#d02020" -strokewidth 1 -draw "line 6,16 4,6" -draw "line 12,14 12,3" -draw "line 18,16 20,6" \
    normal.png
convert -size 32x32 xc:none -stroke "$edge" -strokewidth 1 -fill "#c8c8c8" -draw "polygon 2,28 10,6 16,24" \
    -fill "#a8a8a8" -draw "polygon 16,24 10,6 22,8" -fill "#d8d8d8" -draw "polygon 16,24 22,8 30,26" \
    -stroke "#1030e0" -strokewidth 2 -fill none -draw "polyline 2,28 16,24 30,26" -draw "line 10,6 16,24" \
    -stroke none -fill "#33ff00" -draw "circle 10,6 12,6" -draw "circle 16,24 18,24" kelvarino.png
