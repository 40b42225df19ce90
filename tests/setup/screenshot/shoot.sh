#!/usr/bin/env bash
# Takes the screenshot of the setup window during a download:
#   tests/setup/screenshot/shoot.sh [BUILD_DIR] [OUT.png]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../../build}" && pwd)
out=${2:-$here/../../../docs/setup-window-downloading.png}
driver=$build/tests/setup/setup-screenshot-driver
cmake --build "$build" --target setup-screenshot-driver
xvfb-run -a -s '-screen 0 640x560x24' bash -c "
  '$driver' 12 & pid=\$!
  sleep 8
  import -window root '$out'
  wait \$pid"
echo "wrote $out"
