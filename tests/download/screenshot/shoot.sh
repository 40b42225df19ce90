#!/usr/bin/env bash
# Takes the pictures of the download dialog under Xvfb: with its proxy area
# open, and its question when the file to save exists.
#   tests/download/screenshot/shoot.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../../build}" && pwd)
out=$(mkdir -p "${2:-$here/../../../docs}" && cd "${2:-$here/../../../docs}" && pwd)
cmake --build "$build" --target download-dialog-shots
QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1280x900x24' \
  "$build/tests/download/download-dialog-shots" "$out"
echo "wrote $out/download-dialog-proxy.png download-replace-question.png"
