#!/bin/sh
# The atom rewriter against cp, side by side in one run, on three movies:
#   - a 1 GiB MP4 (bench/big-movie.sh), through every shipped profile;
#   - a 12-hour movie with one chunk per sample (a 10-minute 64x64 1 fps
#     movie with 32 kbit/s AAC looped with -stream_loop, re-chunked by
#     bench/one-chunk-per-sample.py: movie record last, media untouched);
#   - a movie past 4 GiB (co64 chunk offsets), made from the 1 GiB one.
# Not a timed test: it prints the numbers, medians of RUNS runs (default 3),
# with each movie's peak resident size beside the size of its movie record.
#
#   bench/rewriter.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR holds tools/vm-tooldriver (default: build). WORK_DIR receives the
# movies and the copies (default: a fresh temporary folder, removed at the
# end; about 12 GB while the >4 GiB movie is measured). MOVIES picks some of
# "big long huge" (default: all three).
# Goals: at most 1.15 times as long as cp for every profile on the 1 GiB
# movie, 1.3 times on the 12-hour one through the PSP profile; a peak
# resident size of at most twice the movie record plus 16 MiB everywhere.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
driver=$build/tools/vm-tooldriver
[ -x "$driver" ] || { echo "no $driver: build the tools first" >&2; exit 2; }
. "$here/work-folder.sh"
bench_work_folder "${2:-}"
mkdir -p "$work/cores"
cp "$here/../package/cores/RADEVuzavur.ini" "$work/cores/plain.ini"
cp "$here/../package/cores/RADEVuzavur_iPod.ini" "$work/cores/ipod.ini"
cp "$here/../package/cores/RADEVuzavur_PSP.ini" "$work/cores/psp.ini"
runs=${RUNS:-3}
movies=${MOVIES:-big long huge}
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

# Prints "seconds peak_kib run_seconds" of one command: the process's wall
# time and peak resident size, and the run alone as the tool driver reports
# it (without loading the program's libraries, which the program does once;
# for cp the wall time).
measure() {
    /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" > /dev/null 2> "$work/err.txt" || { echo "failed: $*" >&2; exit 1; }
    read -r seconds peak < "$work/time.txt"
    run=$(sed -n 's/^vm-tooldriver: run seconds //p' "$work/err.txt")
    echo "$seconds $peak ${run:-$seconds}"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The size of the movie's top-level moov atom in bytes.
record_size() {
    python3 - "$1" <<'PY'
import struct, sys
with open(sys.argv[1], "rb") as f:
    f.seek(0, 2); end = f.tell(); pos = 0
    while pos + 8 <= end:
        f.seek(pos); size, kind = struct.unpack(">I4s", f.read(8))
        if size == 1: size = struct.unpack(">Q", f.read(8))[0]
        if size == 0: size = end - pos
        if kind == b"moov": print(size); break
        pos += size
PY
}

make_long() {
    . "$here/long-movie.sh"
}

make_huge() {
    huge=$work/huge.mp4
    [ -s "$huge" ] && return
    echo "making a movie past 4 GiB in $work ..."
    ffmpeg -nostdin -v error -y -stream_loop 4 -i "$movie" -map 0 -c copy -f mp4 "$huge"
}

# bench NAME MOVIE PROFILE...: cp and the rewriter with each profile, taking
# turns so that the machine's state weighs on all alike; prints one row each.
bench() {
    name=$1 input=$2
    shift 2
    cat "$input" > /dev/null
    for case in cp "$@"; do
        : > "$work/$case.times"
        : > "$work/$case.peaks"
        : > "$work/$case.runs"
    done
    i=0
    while [ $i -lt "$runs" ]; do
        for case in cp "$@"; do
            rm -f "$work/out.mp4"
            sync
            if [ "$case" = cp ]; then
                measure cp "$input" "$work/out.mp4"
            else
                measure "$driver" "cores/RADEVuzavur \"$input\" \"$work/out.mp4\" \"$work/cores/$case.ini\" Bench"
            fi | { read -r seconds peak run; echo "$seconds" >> "$work/$case.times"; echo "$peak" >> "$work/$case.peaks"
                   echo "$run" >> "$work/$case.runs"; }
        done
        i=$((i + 1))
    done
    rm -f "$work/out.mp4"
    record=$(record_size "$input")
    cp_s=$(median < "$work/cp.times")
    for case in cp "$@"; do
        s=$(median < "$work/$case.times")
        r=$(median < "$work/$case.runs")
        peak=$(sort -n "$work/$case.peaks" | tail -n 1)
        awk -v n="$name" -v c="$case" -v s="$s" -v r="$r" -v cs="$cp_s" -v p="$peak" -v b="$base" -v m="$record" \
            -v all="$(tr '\n' ' ' < "$work/$case.runs")" \
            'BEGIN { printf "%-6s %-6s %7.2f %6.2f %7.2f %6.2f %8.1f %8.1f %7.1f %7.1f   %s\n", n, c, s, s / cs, r, r / cs,
                     p / 1024, (c == "cp" ? 0 : (p - b) / 1024), m / 1048576, 2 * m / 1048576 + 16, all }'
    done
}

# The tool driver's own size: its peak on a movie of a few kilobytes.
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=5 -t 1 -c:v mpeg4 -f mp4 "$work/tiny.mp4"
base=$(measure "$driver" "cores/RADEVuzavur \"$work/tiny.mp4\" \"$work/out.mp4\" \"$work/cores/plain.ini\" Bench" | cut -d' ' -f2)
rm -f "$work/tiny.mp4" "$work/out.mp4"
echo "tool driver on a tiny movie: peak $((base / 1024)) MiB (its libraries; 'growth' below is the peak beyond it)"

# wall: the whole process; run: the run alone (see measure); limit: twice the
# movie record plus 16 MiB.
printf '%-6s %-6s %7s %6s %7s %6s %8s %8s %7s %7s   %s\n' movie case wall "x cp" run "x cp" "peak MiB" growth \
    "moov" limit "run seconds"
for m in $movies; do
    case $m in
        big)
            . "$here/big-movie.sh" > /dev/null
            bench big "$movie" plain ipod psp ;;
        long)
            make_long
            bench long "$long" plain psp ;;
        huge)
            . "$here/big-movie.sh" > /dev/null
            make_huge
            bench huge "$huge" plain psp
            rm -f "$huge" ;;
    esac
done
