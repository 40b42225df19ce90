#!/bin/sh
# The esds patcher against cp on a 1 GiB MP4, side by side in one run.
# Not a timed test: it prints the numbers and exits non-zero when a goal is missed.
#
#   bench/esds.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR holds tools/vm-tooldriver (default: build). WORK_DIR receives the
# movie and the copies (default: a fresh temporary folder, removed at the end;
# a big.mp4 already there is reused). RUNS sets the rounds (default 5); each
# round runs cp and the patcher one after the other on a warm page cache.
# Goal: the patcher, writing a fresh patched copy, takes at most 1.3 times as
# long as cp, with a peak resident size under 64 MiB.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
driver=$build/tools/vm-tooldriver
[ -x "$driver" ] || { echo "no $driver: build the tools first" >&2; exit 2; }
. "$here/work-folder.sh"
bench_work_folder "${2:-}"
runs=${RUNS:-5}

. "$here/big-movie.sh"

# Appends "seconds peak_kib" of one command to the case's lists.
measure() {
    name=$1
    shift
    rm -f "$work/out.mp4"
    sync
    /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" > "$work/log.txt" 2>&1 || {
        echo "failed: $*" >&2
        cat "$work/log.txt" >&2
        exit 1
    }
    read -r seconds peak < "$work/time.txt"
    echo "$seconds" >> "$work/$name.times"
    echo "$peak" >> "$work/$name.peaks"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: > "$work/cp.times"; : > "$work/cp.peaks"
: > "$work/esds.times"; : > "$work/esds.peaks"
i=0
while [ $i -lt "$runs" ]; do
    measure cp cp "$movie" "$work/out.mp4"
    measure esds "$driver" "cores/ZADADevedez \"$movie\" \"$work/out.mp4\" -aab 96 -ab 128 -abs 6144"
    i=$((i + 1))
done

# The last copy is a patched copy: a few bytes of the audio descriptor differ,
# nothing else, and ffmpeg still reads it.
changed=$(cmp -l "$movie" "$work/out.mp4" | wc -l || true)
ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$work/out.mp4" > /dev/null
rm -f "$work/out.mp4"

cp_s=$(median < "$work/cp.times")
esds_s=$(median < "$work/esds.times")
esds_peak=$(sort -n "$work/esds.peaks" | tail -n 1)
printf '%-30s %8s %8s %10s\n' case seconds "x cp" "peak MiB"
for name in cp esds; do
    s=$(median < "$work/$name.times")
    peak=$(sort -n "$work/$name.peaks" | tail -n 1)
    label=cp
    [ $name = esds ] && label="esds patcher, patched copy"
    awk -v n="$label" -v s="$s" -v c="$cp_s" -v p="$peak" \
        'BEGIN { printf "%-30s %8.2f %8.2f %10.1f\n", n, s, (c > 0 ? s / c : 0), p / 1024 }'
done
echo "bytes changed in the copy: $changed"

status=0
awk -v s="$esds_s" -v c="$cp_s" 'BEGIN { exit !(s <= 1.3 * c) }' || { echo "missed: more than 1.3 x cp" >&2; status=1; }
[ "$esds_peak" -lt 65536 ] || { echo "missed: peak resident size 64 MiB or more" >&2; status=1; }
[ "$changed" -ge 1 ] && [ "$changed" -le 16 ] || { echo "missed: the copy is not a patched copy" >&2; status=1; }
exit $status
