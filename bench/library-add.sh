#!/bin/sh
# Adding a 1 GiB file to the local music library against cp of it, side by side
# in one run. Not a timed test: it prints the numbers and exits non-zero when
# the goal is missed.
#
#   bench/library-add.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR holds platform/musiclibrary/vm-library-add (default: build).
# WORK_DIR receives the movie, the copies and the library (default: a fresh
# temporary folder, removed at the end; a big.mp4 already there is reused).
# RUNS sets the rounds (default 5); each round runs cp and the add one after
# the other on a warm page cache, each into an empty folder.
# Goal: the add (copy into the library folder, reading the file's length and
# sound rates from its headers, and the index transaction) takes at most 1.2
# times as long as cp.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
driver=$build/platform/musiclibrary/vm-library-add
[ -x "$driver" ] || { echo "no $driver: build it first" >&2; exit 2; }
. "$here/work-folder.sh"
bench_work_folder "${2:-}"
runs=${RUNS:-5}

. "$here/big-movie.sh"

measure() {
    name=$1
    shift
    rm -rf "$work/dest"
    mkdir -p "$work/dest"
    sync
    /usr/bin/time -f '%e' -o "$work/time.txt" "$@" > "$work/log.txt" 2>&1 || {
        echo "failed: $*" >&2
        cat "$work/log.txt" >&2
        exit 1
    }
    cat "$work/time.txt" >> "$work/$name.times"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: > "$work/cp.times"
: > "$work/add.times"
i=0
while [ $i -lt "$runs" ]; do
    measure cp cp "$movie" "$work/dest/big.mp4"
    measure add "$driver" "$work/dest/lib" "$movie"
    i=$((i + 1))
done

# The last add left an exact copy in the library folder.
cmp -s "$movie" "$work/dest/lib/big.mp4" || { echo "the library copy differs" >&2; exit 1; }

cp_s=$(median < "$work/cp.times")
add_s=$(median < "$work/add.times")
echo "cp:  median ${cp_s} s ($(tr '\n' ' ' < "$work/cp.times"))"
echo "add: median ${add_s} s ($(tr '\n' ' ' < "$work/add.times"))"
awk -v a="$add_s" -v c="$cp_s" 'BEGIN {
    ratio = (c > 0) ? a / c : 0
    printf "add / cp = %.2f (goal <= 1.20)\n", ratio
    exit (c > 0 && ratio > 1.20) ? 1 : 0
}'
