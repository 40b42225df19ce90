#!/bin/sh
# Movies whose edit lists come from outside, through the QuickTime tool, all
# made from a five-minute movie by rewriting its edit lists: one with
# 1,000,000 entries; one whose segments claim 49.7 days (0xFFFFFFFF units);
# one that plays its media and then an empty edit of 2^62 units; one whose
# segment of 0xFFFFFFFF units plays at rate 1/65536; one whose 1,024
# segments each replay the whole movie. And the same movie fragmented
# (ffmpeg's fragments, remuxed): with no movie extends header and the list
# [(2^63-1 units empty), (its length, from 0)]; with a movie extends header
# of 49.7 days and no list; with a header of 0 and a segment three times its
# length. Not a timed test: it prints the numbers and exits non-zero when a
# goal is missed.
#
#   bench/hostile-edit-lists.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR holds tools/vm-tooldriver, engine/vm-stop-driver and the
# application folder Clipmori (default: build). Each movie is exported to 3GPP
# and flattened by vm-tooldriver (seconds, peak resident size and, for an
# export, the length of what it wrote), then exported through the queue of a
# hidden main window (vm-stop-driver), where a second into the export the
# window goes as on quitting. A movie refused at once has no second to stop
# in; its whole run is measured instead. A run is stopped after
# $BENCH_RUN_LIMIT seconds (default 600).
# Goals: the peak resident size stays under 256 MiB, an export or flattening
# ends (done or refused) within the limit, an export is no longer than the
# movie's header says (the five minutes; ten for the fragmented movie whose
# empty edit, held to its longest media, comes before them) and the window
# goes within a second of the quit. BENCH_NO_QUIT=1 leaves out the quit (and
# the need for vm-stop-driver and the application folder).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
tooldriver=$build/tools/vm-tooldriver
stopdriver=$build/engine/vm-stop-driver
app=$build/Clipmori
noquit=${BENCH_NO_QUIT:-0}
for p in "$tooldriver" "$stopdriver"; do
    [ "$noquit" = 1 ] && [ "$p" = "$stopdriver" ] && continue
    [ -x "$p" ] || { echo "no $p: build vm-tooldriver and vm-stop-driver first" >&2; exit 2; }
done
. "$here/work-folder.sh"
bench_work_folder "${2:-}"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME"
[ -d "$XDG_RUNTIME_DIR" ] || mkdir -m 700 "$XDG_RUNTIME_DIR"

base=$work/base.mp4
if [ ! -s "$base" ]; then
    echo "making a five-minute movie ..."
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc=d=300:s=320x240:r=15" -f lavfi -i "sine=d=300" \
        -c:v mpeg4 -c:a aac -shortest "$base"
fi
fragmented=$work/fragmented.mp4
if [ ! -s "$fragmented" ]; then
    # Each fragment's data counted from the fragment, so the record can grow.
    ffmpeg -nostdin -v error -y -i "$base" -c copy -movflags frag_keyframe+empty_moov+default_base_moof \
        "$fragmented"
fi
printf '[0]\r\nchilds=0\r\n' > "$work/none.ini"

# Every track's edts of the base movie (its movie record last) replaced.
python3 - "$base" "$work" "$fragmented" <<'EOF'
import struct, sys
base, work, fragmented = sys.argv[1], sys.argv[2], sys.argv[3]
data = open(base, 'rb').read()

def atoms(region):
    pos = 0
    while pos + 8 <= len(region):
        size, kind = struct.unpack('>I4s', region[pos:pos + 8])
        yield kind, region[pos:pos + size]
        pos += size

def atom(kind, payload):
    return struct.pack('>I4s', 8 + len(payload), kind) + payload

def edits(version, entries):
    count = len(entries) // (20 if version else 12)
    return atom(b'edts', atom(b'elst', bytes([version, 0, 0, 0]) + struct.pack('>I', count) + entries))

moov = data.rfind(b'moov') - 4
assert moov + struct.unpack('>I', data[moov:moov + 4])[0] == len(data), 'the movie record must come last'
mvhd = data.find(b'mvhd', moov) + 4
length = struct.unpack('>I', data[mvhd + 16:mvhd + 20])[0]  # version 0: the header's length
million = b''.join(struct.pack('>IiI', 1, i % 500, 0x10000) for i in range(1000000))
for name, edts in (('million', edits(0, million)),
                   ('huge', edits(0, struct.pack('>IiI', 0xFFFFFFFF, 0, 0x10000))),
                   ('empty', edits(1, struct.pack('>QqI', length, 0, 0x10000) +
                                   struct.pack('>QqI', 1 << 62, -1, 0x10000))),
                   ('slow', edits(0, struct.pack('>IiI', 0xFFFFFFFF, 0, 1))),
                   ('replays', edits(0, struct.pack('>IiI', length, 0, 0x10000) * 1024))):
    record = b''
    for kind, whole in atoms(data[moov + 8:]):
        if kind != b'trak':
            record += whole
            continue
        track = b''
        for child, part in atoms(whole[8:]):
            if child != b'edts':
                track += part
            if child == b'tkhd':
                track += edts
        record += atom(b'trak', track)
    open('%s/%s.mp4' % (work, name), 'wb').write(data[:moov] + atom(b'moov', record))

# The fragmented movie: its record first, its fragment index (whose offsets
# would move) left out, each track's edts and the movie extends header
# (mehd, in mvex) replaced.
frag = open(fragmented, 'rb').read()
def mehd(units):
    return atom(b'mehd', bytes(4) + struct.pack('>I', units)) if units is not None else b''
for name, edts, extends in (
        ('fragempty', edits(1, struct.pack('>QqI', (1 << 63) - 1, -1, 0x10000) +
                             struct.pack('>QqI', length, 0, 0x10000)), None),
        ('fragdays', b'', 0xFFFFFFFF),
        ('fragzero', edits(0, struct.pack('>IiI', 3 * length, 0, 0x10000)), 0)):
    out = b''
    for kind, whole in atoms(frag):
        if kind == b'mfra':
            continue
        if kind != b'moov':
            out += whole
            continue
        record = b''
        for child, part in atoms(whole[8:]):
            if child == b'mvex':
                record += atom(b'mvex', mehd(extends) +
                               b''.join(w for k, w in atoms(part[8:]) if k != b'mehd'))
            elif child == b'trak':
                track = b''
                for k, w in atoms(part[8:]):
                    if k != b'edts':
                        track += w
                    if k == b'tkhd':
                        track += edts
                record += atom(b'trak', track)
            else:
                record += part
        out += atom(b'moov', record)
    open('%s/%s.mp4' % (work, name), 'wb').write(out)
EOF

limit=${BENCH_RUN_LIMIT:-600}
header=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$base")

measure() { # prints seconds and peak KiB of the command, stopped after $limit seconds
    # (TERM, which timeout itself outlives to reap the command and pass on its figures)
    /usr/bin/time -f '%e %M' -o "$work/time.txt" timeout -k 10 "$limit" "$@" > /dev/null 2>&1 || true
    tail -n 1 "$work/time.txt" # after a line on a failed run's status
}

# The seconds an export wrote: the end of its last packet; "-" when it
# wrote no movie (refused, or stopped at the limit).
written() {
    if [ -s "$work/out.3gp" ]; then
        ffprobe -v error -show_entries packet=pts_time,duration_time -of csv=p=0 "$work/out.3gp" |
            awk -F, '$1 + $2 > end { end = $1 + $2 } END { printf "%.1f", end }'
    else
        echo -
    fi
}

missed=0
printf '%-10s %-8s %8s %10s %12s\n' movie run seconds "peak MiB" "written s"
for movie in million huge empty slow replays fragempty fragdays fragzero; do
    in=$work/$movie.mp4
    bound=$header # the longest an export may be
    [ $movie = fragempty ] && bound=$(awk -v h="$header" 'BEGIN { print 2 * h }')
    for run in export flatten; do
        rm -f "$work"/out.3gp "$work"/out.mp4 "$work"/.vm-export-* "$work"/*-*.3gp "$work"/*-*.mp4
        if [ $run = export ]; then
            line="cores/VI3ZARUzirezu \"$in\" \"$work/out.3gp\" -c \"$work/none.ini\" -t 3gpp"
        else
            line="cores/VI3ZARUzirezu \"$in\" \"$work/out.mp4\" -f"
        fi
        measure "$tooldriver" "$line" | {
            read -r seconds peak
            length=-
            [ $run = export ] && length=$(written)
            awk -v m="$movie" -v r="$run" -v s="$seconds" -v p="$peak" -v w="$length" -v h="$bound" \
                -v l="$limit" 'BEGIN { printf "%-10s %-8s %8.2f %10.1f %12s\n", m, r, s, p / 1024, w
                                       exit (p >= 256 * 1024 || s >= l || (w != "-" && w > h + 0.5)) }'
        } || missed=1
    done
    if [ "$noquit" = 1 ]; then
        continue
    fi
    if "$stopdriver" "$app" "$in" "$work/none.ini" close > "$work/out.log" 2> "$work/err.log"; then
        sed -n 's/^close \([0-9.]*\) s.*/\1/p' "$work/out.log" | awk -v m="$movie" \
            '{ printf "%-10s %-8s %8.3f   (quit a second into the export)\n", m, "quit", $1; exit ($1 >= 1.0) }' ||
            missed=1
    elif grep -q "ended within a second\|ended before its export began" "$work/err.log"; then
        "$stopdriver" "$app" "$in" "$work/none.ini" full > "$work/out.log" 2> "$work/err.log" || true
        printf '%-10s %-8s %8s   (ended by itself within a second)\n' "$movie" quit -
    else
        grep -v '^qt\.' "$work/err.log" >&2
        missed=1
    fi
done
if [ $missed -ne 0 ]; then
    echo "goal missed"
    exit 1
fi
if [ "$noquit" = 1 ]; then
    echo "goal met: bounded memory and length (the quit not measured)"
else
    echo "goal met: bounded memory and length, and the end within a second of the quit"
fi
