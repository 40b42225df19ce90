#!/usr/bin/env bash
# Takes the pictures of the main window (wide and narrow), the About window and
# the job progress window under Xvfb, in a scratch home folder:
#   tests/app/screenshot/shoot.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../../build}" && pwd)
out=$(cd "${2:-$here/../../../docs}" && pwd)
driver=$build/tests/app/app-window-shots
program=$build/Clipmori/Vidmori.app/Contents/MacOS/vidmori
cmake --build "$build" --target app-window-shots vidmori
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home/Desktop" "$scratch/media" "$scratch/runtime"
chmod 700 "$scratch/runtime"
for name in 運動会 concert-2006 夏休みの記録; do
  ffmpeg -loglevel error -f lavfi -i testsrc=size=320x240:rate=15 -f lavfi -i sine \
    -t 1 -shortest -metadata title="$name" "$scratch/media/$name.mov"
done
HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data \
  XDG_RUNTIME_DIR=$scratch/runtime LANG=ja_JP.UTF-8 \
  xvfb-run -a -s '-screen 0 1280x900x24' "$driver" "$program" "$out" "$scratch"/media/*.mov
echo "wrote $out/main-window-wide.png main-window-narrow.png about-window.png progress-window.png"
