#!/bin/sh
# Flattening with the QuickTime tool against cp on a 1 GiB MP4 whose movie
# record is at the end, side by side in one run. Not a timed test: it prints
# the numbers.
#
#   bench/quicktime-flatten.sh [BUILD_DIR] [WORK_DIR]
#
# Goal: the flattening takes at most 1.3 times as long as cp, with a peak
# resident size under 64 MiB.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
driver=$build/tools/vm-tooldriver
[ -x "$driver" ] || { echo "no $driver: build the tools first" >&2; exit 2; }
. "$here/work-folder.sh"
bench_work_folder "${2:-}"
runs=${RUNS:-3}

. "$here/big-movie.sh"

# Prints "seconds peak_kib" of one command; for the tool driver also keeps the
# run's own seconds (without the process start) in $work/run.txt.
measure() {
    /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" > /dev/null 2> "$work/err.txt" || { echo "failed: $*" >&2; cat "$work/err.txt" >&2; exit 1; }
    sed -n 's/^vm-tooldriver: run seconds //p' "$work/err.txt" > "$work/run.txt"
    cat "$work/time.txt"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: > "$work/run.times"
for case in cp flatten; do
    : > "$work/$case.times"
    : > "$work/$case.peaks"
done
i=0
while [ $i -lt "$runs" ]; do
    for case in cp flatten; do
        rm -f "$work/out.mp4"
        sync
        if [ $case = cp ]; then
            set -- cp "$movie" "$work/out.mp4"
        else
            set -- "$driver" "cores/VI3ZARUzirezu \"$movie\" \"$work/out.mp4\" -f"
        fi
        measure "$@" > "$work/one.txt"
        read -r seconds peak < "$work/one.txt"
        echo "$seconds" >> "$work/$case.times"
        echo "$peak" >> "$work/$case.peaks"
        if [ $case = flatten ]; then cat "$work/run.txt" >> "$work/run.times"; fi
    done
    i=$((i + 1))
done
rm -f "$work/out.mp4"

cp_s=$(median < "$work/cp.times")
printf '%-30s %8s %8s %10s\n' case seconds "x cp" "peak MiB"
for case in cp flatten; do
    s=$(median < "$work/$case.times")
    peak=$(sort -n "$work/$case.peaks" | tail -n 1)
    awk -v n="$case" -v s="$s" -v c="$cp_s" -v p="$peak" 'BEGIN { printf "%-30s %8.2f %8.2f %10.1f\n", n, s, (c > 0 ? s / c : 0), p / 1024 }'
done
s=$(median < "$work/run.times")
awk -v s="$s" -v c="$cp_s" 'BEGIN { printf "%-30s %8.2f %8.2f\n", "flatten, run only (in process)", s, (c > 0 ? s / c : 0) }'
echo "(the tool's process start loads FFmpeg's libraries; in the program they are loaded once)"
