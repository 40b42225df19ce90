#!/bin/sh
# What a stop costs during a QuickTime-tool export of a five-minute movie,
# beside the export itself in the same run. Not a timed test: it prints the
# numbers and exits non-zero when the goal is missed.
#
#   bench/stop-export.sh [BUILD_DIR]
#
# BUILD_DIR holds engine/vm-stop-driver and the application folder Clipmori
# (default: build). The driver exports through the queue of a main window
# that is never shown; a second into the export it presses 中止 (stop) or lets
# the window go as quitting does (close), and measures from there to the end
# of the step (stop) or of the window (close). The reference is the whole
# export (full), which is what a stop that the tool ignored would cost. RUNS
# sets the number of stops of each kind (default 5).
# Goal: the step ends, and the window goes, within a second of the stop.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
driver=$build/engine/vm-stop-driver
app=$build/Clipmori
[ -x "$driver" ] || { echo "no $driver: build the target vm-stop-driver first" >&2; exit 2; }
runs=${RUNS:-5}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"

echo "making a five-minute movie ..."
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc=d=300:s=320x240:r=15" -f lavfi -i "sine=d=300" \
    -c:v mpeg4 -c:a aac -shortest -f mov "$work/in.mov"
printf '[0]\r\nchilds=0\r\n' > "$work/none.ini"

measure() { # mode: prints the driver's number
    "$driver" "$app" "$work/in.mov" "$work/none.ini" "$1" > "$work/out.log" 2> "$work/err.log" || {
        grep -v '^qt\.' "$work/err.log" >&2; exit 1; }
    sed -n "s/^$1 \([0-9.]*\) s.*/\1/p" "$work/out.log"
}

echo "reference: the whole export ..."
full=$(measure full)
stops=""
closes=""
i=1
while [ "$i" -le "$runs" ]; do
    stops="$stops $(measure stop)"
    closes="$closes $(measure close)"
    i=$((i + 1))
done

echo "$stops" "|" "$closes" | awk -v full="$full" '
    function median(a, n,   i, j, t) {
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    {
        n = 0; m = 0; side = 0
        for (i = 1; i <= NF; i++) {
            if ($i == "|") { side = 1; continue }
            if (side) c[++m] = $i; else s[++n] = $i
        }
        smax = 0; for (i = 1; i <= n; i++) if (s[i] > smax) smax = s[i]
        cmax = 0; for (i = 1; i <= m; i++) if (c[i] > cmax) cmax = c[i]
        printf "whole export (reference):       %8.3f s\n", full
        printf "stop to the end of the step:    %8.3f s median, %.3f s worst of %d\n", median(s, n), smax, n
        printf "stop to the end of the window:  %8.3f s median, %.3f s worst of %d\n", median(c, m), cmax, m
        if (smax >= 1.0 || cmax >= 1.0) { print "goal missed: over a second"; exit 1 }
        print "goal met: under a second"
    }'
