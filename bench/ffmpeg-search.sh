#!/bin/sh
# The ffmpeg program search over a tree of 200,000 files against find(1), side
# by side in one run, and how quickly a stop ends it against stopping a find(1)
# over the same tree. Not a timed test: it prints the numbers and exits
# non-zero when a goal is missed.
#
#   bench/ffmpeg-search.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR holds settingsui/logic/vm-ffmpeg-search (default: build). WORK_DIR
# receives the tree (default: a fresh temporary folder, removed at the end; a
# tree already there is reused); like every folder on its way it must be the
# user's or root's and writable by nobody else (a shared folder only with the
# sticky bit), or the search lists nothing in it. RUNS sets the rounds
# (default 3), each on a warm cache. Goals: the search finds the one ffmpeg
# hidden in the tree in under 10 seconds; stopped (as closing the preferences
# window stops it) in the middle of the walk or at the folder of the hidden
# program, it ends within 200 ms every time.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
driver=$build/settingsui/logic/vm-ffmpeg-search
[ -x "$driver" ] || { echo "no $driver: build first" >&2; exit 2; }
. "$here/work-folder.sh"
bench_work_folder "${2:-}"
runs=${RUNS:-3}
tree=$work/tree
program=$tree/d17/e13/f5/bin/ffmpeg

# 20 x 20 x 10 folders of 50 files each: 200,000 files, among them source
# files and documents named after ffmpeg that the search must pass over.
if [ ! -x "$program" ]; then
    python3 - "$tree" <<'PY'
import os, sys
root = sys.argv[1]
for d in range(20):
    for e in range(20):
        for f in range(10):
            folder = os.path.join(root, f"d{d}", f"e{e}", f"f{f}")
            os.makedirs(folder, exist_ok=True)
            for n in range(50):
                name = f"file{n}.dat" if n else "ffmpeg.c"
                open(os.path.join(folder, name), "w").close()
PY
fi
if [ ! -x "$program" ] || ! "$program" -version 2>/dev/null | grep -q '^ffmpeg version'; then
    # The search lists compiled programs (ELF) it runs none of: a copy of the
    # system's ffmpeg, the user's own like every folder on the way to it.
    system_ffmpeg=$(command -v ffmpeg) || { echo "no ffmpeg on PATH to hide in the tree" >&2; exit 2; }
    mkdir -p "$(dirname "$program")"
    cp "$(readlink -f "$system_ffmpeg")" "$program"
    chmod +x "$program"
fi
files=$(find "$tree" -type f | wc -l)

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
: > "$work/search.times"
: > "$work/find.times"
i=0
while [ $i -lt "$runs" ]; do
    "$driver" 6 "$tree" > "$work/out.txt"
    sed -n 's/^seconds=\([0-9.]*\) .*/\1/p' "$work/out.txt" >> "$work/search.times"
    start=$(date +%s.%N)
    find "$tree" -iname '*ffmpeg*' -type f -perm -u+x > /dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc >> "$work/find.times"
    i=$((i + 1))
done

# Stops: the driver stops its search when the walk enters a folder; find is
# sent SIGTERM 50 ms after its start. Both times run until the walk has ended.
: > "$work/stop.times"
: > "$work/find-stop.times"
i=0
while [ $i -lt "$runs" ]; do
    for folder in "$tree/d10" "$(dirname "$program")"; do
        "$driver" --stop-at "$folder" 6 "$tree" > "$work/stop.txt"
        grep -q ' end=stopped$' "$work/stop.txt" || { echo "FAIL: the search did not stop" >&2; cat "$work/stop.txt" >&2; exit 1; }
        sed -n 's/^stop_ms=\([0-9.]*\) .*/\1/p' "$work/stop.txt" >> "$work/stop.times"
    done
    find "$tree" -iname '*ffmpeg*' -type f -perm -u+x > /dev/null &
    pid=$!
    sleep 0.05
    start=$(date +%s.%N)
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    end=$(date +%s.%N)
    echo "($end - $start) * 1000" | bc >> "$work/find-stop.times"
    i=$((i + 1))
done

search=$(median < "$work/search.times")
reference=$(median < "$work/find.times")
found=$(grep -c "	$program\$" "$work/out.txt" || true)
listed=$(grep -vc '^seconds=' "$work/out.txt" || true)
worst_stop=$(sort -n "$work/stop.times" | tail -n 1)
median_stop=$(median < "$work/stop.times")
find_stop=$(median < "$work/find-stop.times")
stops=$(wc -l < "$work/stop.times")
echo "tree: $files files"
echo "search: ${search} s (median of $runs); find -iname: ${reference} s"
tail -n 1 "$work/out.txt"
echo "stop: ${median_stop} ms median, ${worst_stop} ms worst of $stops; find stopped by SIGTERM: ${find_stop} ms"
if [ "$found" -ne 1 ] || [ "$listed" -ne 1 ]; then
    echo "FAIL: the hidden ffmpeg was not the one program listed" >&2
    cat "$work/out.txt" >&2
    exit 1
fi
if [ "$(echo "$search < 10" | bc)" -ne 1 ]; then
    echo "FAIL: the search took ${search} s (goal: under 10 s)" >&2
    exit 1
fi
if [ "$(echo "$worst_stop < 200" | bc)" -ne 1 ]; then
    echo "FAIL: a stop took ${worst_stop} ms (goal: under 200 ms)" >&2
    exit 1
fi
echo "OK"
