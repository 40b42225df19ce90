#!/usr/bin/env bash
# Takes the pictures of the tag editor (with a movie in its preview) and the
# device-model window under Xvfb:
#   media/ui/shots/shoot.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../../build}" && pwd)
out=$(mkdir -p "${2:-$here/../../../docs}" && cd "${2:-$here/../../../docs}" && pwd)
cmake --build "$build" --target vm-window-shots
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
ffmpeg -loglevel error -f lavfi -i testsrc2=size=320x180:rate=15 -f lavfi -i sine \
  -t 2 -shortest -pix_fmt yuv420p "$scratch/sample.mov"
QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1280x900x24' \
  "$build/media/ui/vm-window-shots" "$scratch/sample.mov" "$out"
echo "wrote $out/tag-editor.png device-model-window.png"
