#!/usr/bin/env bash
# A preset whose item holds 40,000 command lines must not slow start-up down:
# its commands are counted and read in one pass, and the command field takes
# the 80,000 lines of its text without a document block for each. The script
# copies the application folder, adds such a preset as the first type (so its
# first item is the one chosen at start-up) and times the start of the copy to
# its main window side by side with the plain start of the application folder,
# taking turns, each with a configuration of its own.
#
#   bench/many-commands.sh [BUILD_DIR]   (default: build)
#   LINES=40000, RUNS=7, QT_QPA_PLATFORM (default offscreen)
# Target: the start with the preset under one second, and at most 300 ms
# longer than the plain start. Exits 1 when either is missed.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
lines=${LINES:-40000}
runs=${RUNS:-7}
app=$build/Clipmori
program=Vidmori.app/Contents/MacOS/vidmori
[ -x "$app/$program" ] || { echo "no program in $app (build it first)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vidmori-many-commands.XXXXXX")
trap 'rm -rf "$work"' EXIT
. "$here/start-probe.sh"
probe_setup "$work"
cp -a "$app" "$work/Clipmori"
preset=$work/Clipmori/default_setting/Transcoding_0Many.ini
{
    printf 'Title=Many\r\nDescription=%s command lines\r\n[Item1]\r\nTitle=all of them\r\n' "$lines"
    awk -v n="$lines" 'BEGIN { for (i = 0; i < n; i++) printf "Command%d=\"\"<%%AppPath%%>\\cores\\VeziZevov\"\"\r\n", i }'
} >"$preset"
echo "preset with $lines command lines: $(wc -c <"$preset") bytes"

# The first start of each writes its preferences and warms the caches.
probe plain "$app/$program" >/dev/null
probe many "$work/Clipmori/$program" >/dev/null
plain_runs=() many_runs=()
for _ in $(seq "$runs"); do
    plain_runs+=($(probe plain "$app/$program"))
    many_runs+=($(probe many "$work/Clipmori/$program"))
done
plain=$(median "${plain_runs[@]}")
many=$(median "${many_runs[@]}")
echo "start-up to the main window shown (median of $runs, $QT_QPA_PLATFORM):"
printf '  plain              %8s ms   (runs: %s us)\n' "$(ms "$plain")" "${plain_runs[*]}"
printf '  with the preset    %8s ms   (runs: %s us)\n' "$(ms "$many")" "${many_runs[*]}"
printf '  the preset adds    %8s ms\n' "$(ms $((many - plain)))"
if [ "$many" -ge 1000000 ] || [ $((many - plain)) -gt 300000 ]; then
    echo "target missed: under 1000 ms and at most 300 ms more than the plain start" >&2
    exit 1
fi
echo "target met"
