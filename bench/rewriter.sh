#!/bin/sh
# The atom rewriter against cp on a 1 GiB MP4, side by side in one run.
# Not a timed test: it prints the numbers.
#
#   bench/rewriter.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR holds tools/vm-tooldriver (default: build). WORK_DIR receives the
# movie and the copies (default: a fresh temporary folder, removed at the end).
# Goal: the rewriter takes at most 1.3 times as long as cp, with a peak
# resident size under 64 MiB.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
driver=$build/tools/vm-tooldriver
[ -x "$driver" ] || { echo "no $driver: build the tools first" >&2; exit 2; }
. "$here/work-folder.sh"
bench_work_folder "${2:-}"
mkdir -p "$work/cores"
cp "$here/../package/cores/RADEVuzavur_PSP.ini" "$work/cores/psp.ini"
printf '[Config]\n' > "$work/cores/plain.ini"
runs=${RUNS:-3}

. "$here/big-movie.sh"

# Prints "seconds peak_kib" of one command.
measure() {
    /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    cat "$work/time.txt"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for case in cp plain psp; do
    : > "$work/$case.times"
    : > "$work/$case.peaks"
done
# The cases take turns, so that the machine's state weighs on all alike.
i=0
while [ $i -lt "$runs" ]; do
    for case in cp plain psp; do
        rm -f "$work/out.mp4"
        sync
        if [ $case = cp ]; then
            set -- cp "$movie" "$work/out.mp4"
        else
            set -- "$driver" "cores/RADEVuzavur \"$movie\" \"$work/out.mp4\" \"$work/cores/$case.ini\" Bench"
        fi
        measure "$@" | { read -r seconds peak; echo "$seconds" >> "$work/$case.times"; echo "$peak" >> "$work/$case.peaks"; }
    done
    i=$((i + 1))
done
rm -f "$work/out.mp4"

cp_s=$(median < "$work/cp.times")
printf '%-34s %8s %8s %10s\n' case seconds "x cp" "peak MiB"
for case in cp plain psp; do
    s=$(median < "$work/$case.times")
    peak=$(sort -n "$work/$case.peaks" | tail -n 1)
    case $case in
        cp) name="cp" ;;
        plain) name="rewriter, empty profile" ;;
        psp) name="rewriter, PSP profile (all moved)" ;;
    esac
    awk -v n="$name" -v s="$s" -v c="$cp_s" -v p="$peak" 'BEGIN { printf "%-34s %8.2f %8.2f %10.1f\n", n, s, (c > 0 ? s / c : 0), p / 1024 }'
done
