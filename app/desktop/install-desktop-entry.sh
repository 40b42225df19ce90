#!/usr/bin/env bash
# Registers Vidmori's desktop entry and the ".vjb" file type for the current
# user. Opening a job file from the file manager then starts Vidmori, or hands
# the file to the one already running.
#   install-desktop-entry.sh [APPLICATION_FOLDER]
# The entry is written now, naming the program of the application folder where
# that folder lies at this moment: after copying or moving the folder, run the
# copy's own share/vidmori/install-desktop-entry.sh (or this script with the
# folder). Without a folder: the application folder this script lies in, else
# build/Clipmori of this checkout.
set -euo pipefail
shopt -u patsub_replacement 2>/dev/null || true
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -ge 1 ]; then
  appdir=$1
elif [ -d "$here/../../Vidmori.app" ]; then
  appdir=$here/../..
else
  appdir=$here/../../build/Clipmori
fi
appdir=$(cd "$appdir" 2>/dev/null && pwd -P) || { echo "no application folder $appdir" >&2; exit 2; }
program=$appdir/Vidmori.app/Contents/MacOS/vidmori
[ -x "$program" ] || { echo "missing $program (build the project first)" >&2; exit 2; }
# A line break cannot stand in a desktop entry, and desktops that check the
# program before they start it take "%" (written "%%") for part of its name.
case $program in
  *$'\n'* | *$'\r'* | *%*)
    echo "a desktop entry cannot name a path with a line break or \"%\": $program" >&2
    exit 2
    ;;
esac
for f in "$here/vidmori.desktop.in" "$here/vidmori-job.xml"; do
  [ -f "$f" ] || { echo "missing $f" >&2; exit 2; }
done

# The Exec key takes the path as one quoted argument ("\\", "\"", "\`" and
# "\$" inside the quotes), then escapes every backslash of the value again;
# TryExec is a plain string (backslashes doubled).
quoted=${program//\\/\\\\}
quoted=${quoted//\"/\\\"}
quoted=${quoted//\`/\\\`}
quoted=${quoted//\$/\\\$}
exec_value=${quoted//\\/\\\\}
try_value=${program//\\/\\\\}

data=${XDG_DATA_HOME:-$HOME/.local/share}
case $data in /*) ;; *) data=$HOME/.local/share ;; esac
mkdir -p "$data/applications"
entry=$(mktemp "$data/applications/.vidmori.desktop.XXXXXX")
trap 'rm -f "$entry"' EXIT
while IFS= read -r line || [ -n "$line" ]; do
  line=${line//@VIDMORI_EXEC@/"$exec_value"}
  line=${line//@VIDMORI_PROGRAM@/"$try_value"}
  printf '%s\n' "$line"
done <"$here/vidmori.desktop.in" >"$entry"
chmod 0644 "$entry"
mv -f "$entry" "$data/applications/vidmori.desktop"
trap - EXIT
install -D -m 0644 "$here/vidmori-job.xml" "$data/mime/packages/vidmori-job.xml"
if command -v update-mime-database >/dev/null; then update-mime-database "$data/mime"; fi
if command -v update-desktop-database >/dev/null; then update-desktop-database "$data/applications" || true; fi
if command -v xdg-mime >/dev/null; then xdg-mime default vidmori.desktop application/x-vidmori-job || true; fi
echo "registered $data/applications/vidmori.desktop for $program"
