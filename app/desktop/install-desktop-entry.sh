#!/usr/bin/env bash
# Registers Vidmori's desktop entry and the ".vjb" file type for the current
# user, from an application folder built by the project (default: build/Clipmori
# of this checkout). Opening a job file from the file manager then starts
# Vidmori, or hands the file to the one already running.
#   app/desktop/install-desktop-entry.sh [APPLICATION_FOLDER]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
appdir=${1:-$here/../../build/Clipmori}
share=$appdir/share
data=${XDG_DATA_HOME:-$HOME/.local/share}
for f in "$share/applications/vidmori.desktop" "$share/mime/packages/vidmori-job.xml"; do
  [ -f "$f" ] || { echo "missing $f (build the project first)" >&2; exit 2; }
done
install -D -m 0644 "$share/applications/vidmori.desktop" "$data/applications/vidmori.desktop"
install -D -m 0644 "$share/mime/packages/vidmori-job.xml" "$data/mime/packages/vidmori-job.xml"
if command -v update-mime-database >/dev/null; then update-mime-database "$data/mime"; fi
if command -v update-desktop-database >/dev/null; then update-desktop-database "$data/applications" || true; fi
if command -v xdg-mime >/dev/null; then xdg-mime default vidmori.desktop application/x-vidmori-job || true; fi
echo "registered $data/applications/vidmori.desktop"
