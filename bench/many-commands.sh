#!/usr/bin/env bash
# A preset whose item holds 40,000 command lines must not slow start-up down:
# its commands are counted and read in one pass. The script copies the
# application folder, adds such a preset as the first type (so its first item
# is the one chosen at start-up) and runs startup.sh on the copy, with its
# one-second target.
#
#   bench/many-commands.sh [BUILD_DIR]   (default: build)
#   LINES=40000, and startup.sh's RUNS and QT_QPA_PLATFORM
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
lines=${LINES:-40000}
app=$build/Clipmori
[ -x "$app/Vidmori.app/Contents/MacOS/vidmori" ] || { echo "no program in $app (build it first)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vidmori-many-commands.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -a "$app" "$work/Clipmori"
preset=$work/Clipmori/default_setting/Transcoding_0Many.ini
{
    printf 'Title=Many\r\nDescription=%s command lines\r\n[Item1]\r\nTitle=all of them\r\n' "$lines"
    awk -v n="$lines" 'BEGIN { for (i = 0; i < n; i++) printf "Command%d=\"\"<%%AppPath%%>\\cores\\VeziZevov\"\"\r\n", i }'
} >"$preset"
echo "preset with $lines command lines: $(wc -c <"$preset") bytes"
"$here/startup.sh" "$work/Clipmori/Vidmori.app/Contents/MacOS/vidmori"
