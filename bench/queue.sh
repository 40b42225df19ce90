#!/bin/sh
# Ten short conversions through the main window's queue beside the same ten
# ffmpeg commands run directly, in one run. Not a timed test: it prints the
# numbers and exits non-zero when the goal is missed.
#
#   bench/queue.sh [BUILD_DIR]
#
# BUILD_DIR holds engine/vm-queue-driver and the application folder Clipmori
# (default: build). The driver queues one job per input in a main window that
# is never shown, presses Start and waits for the queue to run dry; its time
# runs from Start to the end of the last job (it also prints the jobs' own
# start-to-finish times, summed). The direct side runs the same argument
# vectors one after another. Most of what the queue adds is the half second
# the queue driver waits after a job before it takes the next one. JOBS sets the number of jobs (default 10),
# SECONDS_EACH the length of each input (default 2).
# Goal: the queue adds at most 0.6 s a job.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
driver=$build/engine/vm-queue-driver
app=$build/Clipmori
[ -x "$driver" ] || { echo "no $driver: build the target vm-queue-driver first" >&2; exit 2; }
[ -x "$app/cores/ffmpeg" ] || { echo "no $app/cores/ffmpeg" >&2; exit 2; }
jobs=${JOBS:-10}
each=${SECONDS_EACH:-2}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A private home: the driver's work folder and preferences stay in here.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$work/queue" "$work/direct"
mkdir -m 700 "$XDG_RUNTIME_DIR"

echo "making $jobs inputs of $each s ..."
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc=d=$each:s=320x240:r=30" -f lavfi -i "sine=d=$each" \
    -c:v mpeg4 -c:a aac -shortest -f mov "$work/in.mov"
i=1
while [ "$i" -le "$jobs" ]; do
    cp "$work/in.mov" "$work/queue/in$i.mov"
    cp "$work/in.mov" "$work/direct/in$i.mov"
    i=$((i + 1))
done

# The 3GPP phone preset's conversion, as a template and as the same arguments.
filter='scale=176:144:force_original_aspect_ratio=decrease,pad=176:144:(ow-iw)/2:(oh-ih)/2,setsar=1'
options="-r 15 -vcodec mpeg4 -b:v 128k -acodec aac -ar 16000 -ac 1 -b:a 32k -f 3gp"
template="\"\"<%AppPath%>\\cores\\ffmpeg\" -i \"<%InputFile%>\" -vf \"$filter\" $options \"<%OutputFile%>.3gp\"\""

now() { date +%s.%N; }

# Both sides once before measuring, so both start from a warm cache.
ffmpeg -nostdin -v error -y -i "$work/in.mov" -vf "$filter" $options "$work/warm.3gp"

echo "direct: $jobs ffmpeg commands one after another ..."
start=$(now)
i=1
while [ "$i" -le "$jobs" ]; do
    # shellcheck disable=SC2086
    "$app/cores/ffmpeg" -i "$work/direct/in$i.mov" -vf "$filter" $options "$work/direct/in$i.3gp" \
        < /dev/null > "$work/direct.log" 2>&1 || { cat "$work/direct.log" >&2; exit 1; }
    i=$((i + 1))
done
direct=$(echo "$(now) $start" | awk '{ printf "%.3f", $1 - $2 }')

echo "queue: $jobs jobs through a hidden main window ..."
set --
i=1
while [ "$i" -le "$jobs" ]; do
    set -- "$@" "$work/queue/in$i.mov"
    i=$((i + 1))
done
"$driver" "$app" "$template" "$@" > "$work/queue.log" 2>&1 || { cat "$work/queue.log" >&2; exit 1; }
grep -v '^qt\.' "$work/queue.log" || true
queue=$(sed -n 's/.* in \([0-9.]*\) s$/\1/p' "$work/queue.log")
made=$(ls "$work/queue"/*.3gp | wc -l)
[ "$made" -eq "$jobs" ] || { echo "the queue made $made of $jobs outputs" >&2; exit 1; }

awk -v n="$jobs" -v d="$direct" -v q="$queue" 'BEGIN {
    per = (q - d) / n
    printf "direct ffmpeg:  %7.3f s for %d commands (%.3f s each)\n", d, n, d / n
    printf "through queue:  %7.3f s for %d jobs     (%.3f s each)\n", q, n, q / n
    printf "queue adds:     %7.3f s a job (goal: at most 0.600)\n", per
    exit per <= 0.6 ? 0 : 1
}'
