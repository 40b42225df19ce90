#!/usr/bin/env bash
# Setting a title edits the file in place: on a 1 GiB PSP file `tagwright -s` must take
# under 1% of the time `cp` takes to copy that file. Both run here side by side on the
# same file; the script prints both times and the ratio and exits 1 when the target is
# missed.
#
#   bench/tagwright-set.sh [path/to/tagwright]     (default: build/Clipmori/cores/tagwright)
#   SIZE_MIB=1024 (size of the padding), TMPDIR (where the big file goes, needs 2x the size)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-$here/../build/Clipmori/cores/tagwright}
size_mib=${SIZE_MIB:-1024}
target_percent=1

for program in ffmpeg ffprobe od dd; do
    command -v "$program" >/dev/null || { echo "missing: $program" >&2; exit 2; }
done
[ -x "$tool" ] || { echo "no tagwright at $tool (build it first)" >&2; exit 2; }
if [ "$size_mib" -ge 4000 ]; then
    echo "SIZE_MIB must stay below 4000 (the padded mdat keeps a 32-bit size)" >&2
    exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tagwright-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
small=$work/small.mp4
big=$work/big.mp4

# A short PSP file: ftyp, profile atom, free, mdat, then moov ending with the title atom.
ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i testsrc=size=320x240:rate=30:duration=1 -f lavfi -i sine=duration=1 \
    -c:v mpeg4 -c:a aac -metadata title="Benchmark source" -f psp "$small"

u32() { # big-endian 32-bit word of file $1 at offset $2
    od -An -tu1 -j "$2" -N4 "$1" | awk '{ print (($1 * 256 + $2) * 256 + $3) * 256 + $4 }'
}
type_at() { od -An -c -j "$2" -N4 "$1" | tr -d ' '; }

# Find mdat among the top-level atoms; moov must follow it and end the file.
total=$(stat -c %s "$small")
pos=0 mdat_pos='' mdat_size=''
while [ "$pos" -lt "$total" ]; do
    atom_size=$(u32 "$small" "$pos")
    atom_type=$(type_at "$small" $((pos + 4)))
    if [ "$atom_size" -lt 8 ]; then echo "unexpected atom size at $pos" >&2; exit 2; fi
    if [ "$atom_type" = mdat ]; then mdat_pos=$pos mdat_size=$atom_size; fi
    pos=$((pos + atom_size))
done
moov_pos=$((mdat_pos + mdat_size))
if [ -z "$mdat_pos" ] || [ "$(type_at "$small" $((moov_pos + 4)))" != moov ] ||
    [ $((moov_pos + $(u32 "$small" "$moov_pos"))) -ne "$total" ]; then
    echo "ffmpeg wrote an unexpected layout" >&2
    exit 2
fi

# The big file: the same atoms, with mdat grown by the padding after its media data.
# The media keeps its offsets, so the chunk offsets in moov stay right.
pad=$((size_mib * 1024 * 1024))
new_size=$((mdat_size + pad))
{
    head -c "$mdat_pos" "$small"
    printf "\\x$(printf %02x $((new_size >> 24 & 255)))\\x$(printf %02x $((new_size >> 16 & 255)))"
    printf "\\x$(printf %02x $((new_size >> 8 & 255)))\\x$(printf %02x $((new_size & 255)))mdat"
    dd if="$small" iflag=skip_bytes,count_bytes skip=$((mdat_pos + 8)) count=$((mdat_size - 8)) status=none
    dd if=/dev/zero bs=1M count="$size_mib" status=none
    dd if="$small" iflag=skip_bytes skip="$moov_pos" status=none
} >"$big"
ffprobe -v error "$big" || { echo "the padded file does not read back" >&2; exit 2; }

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Microseconds from bash's own clock, read without starting a process.
[ -n "${EPOCHREALTIME:-}" ] || { echo "needs bash 5 (EPOCHREALTIME)" >&2; exit 2; }

# Each side runs a few times and counts with its median, so one stray scheduling
# delay of a few milliseconds (a process start on a busy machine) decides nothing.
# Dirty pages of the previous step are written out first so neither side pays for
# the other's writeback.
sync
cp_runs=()
for _ in 1 2 3; do
    start=${EPOCHREALTIME/[.,]/}
    cp "$big" "$work/copy.mp4"
    end=${EPOCHREALTIME/[.,]/}
    cp_runs+=($((end - start)))
    rm -f "$work/copy.mp4"
done
sync

# Alternate a shorter and a longer title, so the file shrinks and grows in turn.
titles=("ベンチマークのタイトル" "A somewhat longer benchmark title, set in place")
tw_runs=()
for i in 0 1 2 3 4; do
    title=${titles[i % 2]}
    start=${EPOCHREALTIME/[.,]/}
    out=$("$tool" -s "$title" "$big")
    end=${EPOCHREALTIME/[.,]/}
    tw_runs+=($((end - start)))
    if [ "$out" != "set title: $title" ] || [ "$("$tool" -p "$big")" != "$title" ]; then
        echo "tagwright did not set the title" >&2
        exit 1
    fi
done
ffprobe -v error "$big" || { echo "the file does not read back after the title was set" >&2; exit 1; }

cp_us=$(median "${cp_runs[@]}")
tw_us=$(median "${tw_runs[@]}")
awk -v cp="$cp_us" -v tw="$tw_us" -v mib="$(($(stat -c %s "$big") / 1048576))" -v target="$target_percent" \
    -v cp_all="${cp_runs[*]}" -v tw_all="${tw_runs[*]}" 'BEGIN {
    ratio = 100 * tw / cp
    printf "file:           %d MiB PSP file\n", mib
    printf "cp:             %.3f ms (median of 3; runs in us: %s)\n", cp / 1e3, cp_all
    printf "tagwright -s:   %.3f ms (median of 5; runs in us: %s)\n", tw / 1e3, tw_all
    printf "ratio:          %.3f %% (target below %d %%)\n", ratio, target
    exit !(ratio < target)
}' && echo "PASS" || { echo "FAIL: tagwright -s took ${target_percent}% of cp or more"; exit 1; }
