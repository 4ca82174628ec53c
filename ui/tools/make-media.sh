#!/bin/sh
# Regenerates the raster media from scratch (ffmpeg with libx264, ImageMagick 6).
# The two SVG images are hand-written (app-icon.svg) or made by make-slogan.mjs.
set -eu
cd "$(dirname "$0")/.."
out=src/assets

# Background still: deep red to dark blue diagonal gradient with a soft light spot.
convert -size 1280x720 gradient:'#7a0d12'-'#101a4a' -rotate 0 \
  \( -size 1280x720 radial-gradient:'#ffffff40'-'#ffffff00' \) -compose screen -composite \
  -quality 82 -strip -sampling-factor 4:2:0 "$out/background.jpg"

# Background video: the still, slowly drifting with a moving band of light; 19 s, loops cleanly.
ffmpeg -y -loglevel error -loop 1 -framerate 25 -i "$out/background.jpg" -t 19 \
  -vf "format=yuv420p,geq=lum='lum(X,Y)*(0.92+0.08*sin(2*PI*(X/1280+Y/720-T/19)))':cb='cb(X,Y)':cr='cr(X,Y)'" \
  -c:v libx264 -preset slow -crf 30 -pix_fmt yuv420p -profile:v main -movflags +faststart -an \
  "$out/background.mp4"

# Favicon: the application icon drawn at six sizes (16 and 32 among them).
convert -size 130x130 xc:none -fill '#c61818' -draw 'roundrectangle 0,0 129,129 24,24' \
  -fill white -draw 'roundrectangle 28,28 101,43 3,3' -draw 'roundrectangle 57,44 72,101 3,3' \
  -draw 'circle 92,92 92,83' /tmp/qv-icon-130.png
convert /tmp/qv-icon-130.png -define icon:auto-resize=256,64,48,32,24,16 public/favicon.ico
rm -f /tmp/qv-icon-130.png
ls -l "$out" public
