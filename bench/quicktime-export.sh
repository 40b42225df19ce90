#!/bin/sh
# Export to 3GPP with the QuickTime tool against the system's ffmpeg doing the
# same transcode (MPEG-4 video 640x360 at 25 fps and 1 Mbit/s, AAC 44.1 kHz
# stereo at 128 kbit/s) of a 60-second 640x360 movie, side by side in one run.
# Not a timed test: it prints the numbers.
#
#   bench/quicktime-export.sh [BUILD_DIR] [WORK_DIR]
#
# Goal: the export takes at most 1.15 times as long as ffmpeg.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
driver=$build/tools/vm-tooldriver
[ -x "$driver" ] || { echo "no $driver: build the tools first" >&2; exit 2; }
. "$here/work-folder.sh"
bench_work_folder "${2:-}"
runs=${RUNS:-3}

movie=$work/sixty.mp4
if [ ! -s "$movie" ]; then
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=640x360:rate=25 -f lavfi -i sine=sample_rate=44100 \
        -t 60 -c:v mpeg4 -q:v 3 -c:a aac -b:a 192k -ac 2 "$movie"
fi

# The export settings: format 3gpp; video mp4v 640x360, 25 fps, 1000000 bit/s;
# audio mp4a 44100 Hz, 2 channels, 128000 bit/s.
ini=$work/export.ini
leaf() { printf '[%s]\r\natom=%s\r\nid=1\r\nsize=4\r\ndata=%s\r\n' "$1" "$2" "$3"; }
{
    printf '[0]\r\nchilds=3\r\n'
    leaf 0:0 vmfm 33677070
    printf '[0:1]\r\natom=vmvi\r\nid=1\r\nsize=0\r\ndata=\r\nchilds=5\r\n'
    leaf 0:1:0 codc 6D703476; leaf 0:1:1 wdth 00000280; leaf 0:1:2 hght 00000168
    leaf 0:1:3 rate 00190000; leaf 0:1:4 bitr 000F4240
    printf '[0:2]\r\natom=vmau\r\nid=1\r\nsize=0\r\ndata=\r\nchilds=4\r\n'
    leaf 0:2:0 codc 6D703461; leaf 0:2:1 rate 0000AC44; leaf 0:2:2 chan 00000002; leaf 0:2:3 bitr 0001F400
} > "$ini"

measure() {
    /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    cat "$work/time.txt"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for case in ffmpeg export; do
    : > "$work/$case.times"
    : > "$work/$case.peaks"
done
i=0
while [ $i -lt "$runs" ]; do
    for case in ffmpeg export; do
        rm -f "$work/out.3gp"
        if [ $case = ffmpeg ]; then
            set -- ffmpeg -nostdin -v error -y -i "$movie" -c:v mpeg4 -s 640x360 -r 25 -b:v 1000000 \
                -c:a aac -ar 44100 -ac 2 -b:a 128000 -f 3gp "$work/out.3gp"
        else
            set -- "$driver" "cores/VI3ZARUzirezu \"$movie\" \"$work/out.3gp\" -c \"$ini\" -t 3gpp"
        fi
        measure "$@" | { read -r seconds peak; echo "$seconds" >> "$work/$case.times"; echo "$peak" >> "$work/$case.peaks"; }
    done
    i=$((i + 1))
done
rm -f "$work/out.3gp"

ff_s=$(median < "$work/ffmpeg.times")
printf '%-30s %8s %10s %10s\n' case seconds "x ffmpeg" "peak MiB"
for case in ffmpeg export; do
    s=$(median < "$work/$case.times")
    peak=$(sort -n "$work/$case.peaks" | tail -n 1)
    awk -v n="$case" -v s="$s" -v c="$ff_s" -v p="$peak" 'BEGIN { printf "%-30s %8.2f %10.2f %10.1f\n", n, s, (c > 0 ? s / c : 0), p / 1024 }'
done
