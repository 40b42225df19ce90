#!/bin/sh
# Adding a file to the local music library against cp of it, side by side in
# one run, on three files:
#   - big: a 1 GiB MP4 (bench/big-movie.sh), 3.4 hours long;
#   - long: a 12-hour movie with one chunk per sample (bench/long-movie.sh),
#     about 1.9 million samples;
#   - m4a: a 4-minute AAC sound at 256 kbit/s.
# Not a timed test: it prints the numbers and exits non-zero when a goal is
# missed.
#
#   bench/library-add.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR holds platform/musiclibrary/vm-library-add (default: build).
# WORK_DIR receives the files, the copies and the library (default: a fresh
# temporary folder, removed at the end; files already there are reused).
# RUNS sets the rounds (default 5); each round runs cp and the add one after
# the other on a warm page cache, each into an empty folder, and the medians
# are compared. MOVIES picks some of "big long m4a" (default: all three).
# Goals: adding the 1 GiB movie (the copy into the library folder, the reading
# of its length and sound rates from its headers, and the index transaction)
# takes at most 1.2 times as long as cp of it; and for every file the peak
# resident size stays within 8 MiB of the driver's own on a file of a few
# kilobytes, however many samples the file holds. The smaller files are copied
# in tens of milliseconds, about what the driver takes to load its libraries
# and the index to be written safely: their times are printed beside cp's,
# for the whole process and for the add alone, without a goal.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
driver=$build/platform/musiclibrary/vm-library-add
[ -x "$driver" ] || { echo "no $driver: build it first" >&2; exit 2; }
. "$here/work-folder.sh"
bench_work_folder "${2:-}"
runs=${RUNS:-5}
movies=${MOVIES:-big long m4a}
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

# measure CASE COMMAND...: the command's wall time (to the microsecond), its
# peak resident size (KiB) and, for the driver, the time of the add alone as
# it reports it (else the wall time), each appended to $work/CASE.times,
# .peaks and .runs; every command starts with an empty $work/dest.
measure() {
    into=$1
    shift
    rm -rf "$work/dest"
    mkdir -p "$work/dest"
    sync
    start=$(date +%s%N)
    /usr/bin/time -f '%M' -o "$work/peak.txt" "$@" > "$work/log.txt" 2>&1 || {
        echo "failed: $*" >&2
        cat "$work/log.txt" >&2
        exit 1
    }
    end=$(date +%s%N)
    seconds=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", (e - s) / 1e9 }')
    run=$(sed -n 's/^vm-library-add: add seconds //p' "$work/log.txt")
    echo "$seconds" >> "$work/$into.times"
    cat "$work/peak.txt" >> "$work/$into.peaks"
    echo "${run:-$seconds}" >> "$work/$into.runs"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

make_m4a() {
    m4a=$work/sound.m4a
    [ -s "$m4a" ] && return
    echo "making a 4-minute m4a in $work ..."
    ffmpeg -nostdin -v error -y -f lavfi -i sine=sample_rate=44100:duration=240 -ac 2 -c:a aac -b:a 256k "$m4a"
}

# The driver's own size: its peak adding a file of a few kilobytes.
ffmpeg -nostdin -v error -y -f lavfi -i sine=duration=0.2 -c:a aac "$work/tiny.m4a"
: > "$work/tiny.peaks"
measure tiny "$driver" "$work/dest/lib" "$work/tiny.m4a"
base=$(cat "$work/tiny.peaks")
echo "the driver adding a tiny file: peak $((base / 1024)) MiB (its libraries; growth below is the peak beyond it)"

failed=0
# bench NAME FILE: cp and the add taking turns; prints one row.
bench() {
    name=$1 input=$2
    cat "$input" > /dev/null
    for case in cp add; do
        : > "$work/$case.times"
        : > "$work/$case.peaks"
        : > "$work/$case.runs"
    done
    i=0
    while [ $i -lt "$runs" ]; do
        measure cp cp "$input" "$work/dest/copy"
        measure add "$driver" "$work/dest/lib" "$input"
        i=$((i + 1))
    done
    # The last add left an exact copy in the library folder.
    cmp -s "$input" "$work/dest/lib/$(basename "$input")" || { echo "the library copy differs" >&2; exit 1; }
    "$driver" --read "$input" > "$work/read.txt" 2> "$work/read-time.txt"
    read_ms=$(sed -n 's/^vm-library-add: read seconds //p' "$work/read-time.txt" | awk '{ printf "%.2f", $1 * 1000 }')
    cp_s=$(median < "$work/cp.times")
    add_s=$(median < "$work/add.times")
    add_run=$(median < "$work/add.runs")
    peak=$(sort -n "$work/add.peaks" | tail -n 1)
    awk -v n="$name" -v c="$cp_s" -v a="$add_s" -v r="$add_run" -v m="$read_ms" -v p="$peak" -v b="$base" \
        -v props="$(cat "$work/read.txt")" \
        'BEGIN { printf "%-5s %8.4f %8.4f %6.2f %8.4f %6.2f %8s %8.1f %7.1f   %s\n", n, c, a, (c > 0 ? a / c : 0),
                 r, (c > 0 ? r / c : 0), m, p / 1024, (p - b) / 1024, props }'
    if [ "$name" = big ]; then
        awk -v a="$add_s" -v c="$cp_s" 'BEGIN { exit (c > 0 && a / c > 1.20) ? 1 : 0 }' || failed=1
    fi
    awk -v p="$peak" -v b="$base" 'BEGIN { exit p - b > 8 * 1024 ? 1 : 0 }' || failed=1
}

# cp, add: median wall seconds of the process; x cp: add / cp; add run: the
# add alone in the process (without the loading of the driver's libraries),
# and its ratio to cp; read ms: the reading of the length and rates alone, in
# a process of its own; growth: the add's peak beyond the driver's on a tiny
# file, in MiB.
printf '%-5s %8s %8s %6s %8s %6s %8s %8s %7s   %s\n' file cp add "x cp" "add run" "x cp" "read ms" "peak MiB" \
    growth "length, rates"
for m in $movies; do
    case $m in
        big)
            . "$here/big-movie.sh" > /dev/null
            bench big "$movie" ;;
        long)
            . "$here/long-movie.sh"
            bench long "$long" ;;
        m4a)
            make_m4a
            bench m4a "$m4a" ;;
    esac
done
[ $failed -eq 0 ] || { echo "goal missed: the 1 GiB add above 1.20 times cp, or growth above 8 MiB" >&2; exit 1; }
echo "goals met: the 1 GiB add at most 1.20 times cp, growth at most 8 MiB everywhere"
