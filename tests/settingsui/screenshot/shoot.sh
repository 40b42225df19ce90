#!/usr/bin/env bash
# Takes the pictures of the settings windows under Xvfb: the preferences
# window (also with a work folder it does not use), the ffmpeg option editor,
# the preset editor and the main window with the edited command text.
#   tests/settingsui/screenshot/shoot.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../../build}" && pwd)
out=$(mkdir -p "${2:-$here/../../../docs}" && cd "${2:-$here/../../../docs}" && pwd)
cmake --build "$build" --target settings-window-shots
QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1280x900x24' \
  "$build/tests/settingsui/settings-window-shots" "$out"
echo "wrote $out/prefer-window.png prefer-window-work-folder.png ffmpeg-option-editor.png preset-editor.png main-window-option-edit.png"
