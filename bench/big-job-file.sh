#!/usr/bin/env bash
# A large job file must not slow its opening down: the job-file reader guesses
# the encoding of the file's preset texts once and converts them in one pass.
# The script writes a job file of 60,000 command lines in Shift_JIS (as a
# sender may write them) whose input is missing, so opening it applies its
# settings to the main window, and times `vidmori --trust FILE` to the main
# window side by side with the plain start, taking turns, each with a
# configuration of its own.
#
#   bench/big-job-file.sh [BUILD_DIR]   (default: build)
#   LINES=60000, RUNS=7, QT_QPA_PLATFORM (default offscreen)
# Target: opening the job file adds at most one second to the plain start
# (it took 39 s when every line opened converters of its own).
# Exits 1 when it is missed.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
lines=${LINES:-60000}
runs=${RUNS:-7}
program=$build/Clipmori/Vidmori.app/Contents/MacOS/vidmori
[ -x "$program" ] || { echo "no program at $program (build it first)" >&2; exit 2; }
command -v iconv >/dev/null || { echo "needs iconv" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vidmori-big-job.XXXXXX")
trap 'rm -rf "$work"' EXIT
. "$here/start-probe.sh"
probe_setup "$work"
job=$work/big.vjb
{
    printf 'InfoTitle=携帯電話 (3GPP: MPEG-4/AAC)\nItemTitle=QCIF 176x144 15fps\n'
    awk -v n="$lines" 'BEGIN { for (i = 0; i < n; i++)
        printf "Command=\"\"<%%AppPath%%>\\cores\\ffmpeg\" -i \"<%%InputFile%%>\" -metadata comment=\"変換 %d 番目\" \"<%%OutputFile%%>.3gp\"\"\n", i }'
    printf 'InputFile=%s/missing.mov\nOutputType=0\nDuration=0\nVideoType=\nConvertProcess=0\n' "$work"
} | iconv -f UTF-8 -t CP932 >"$job"
echo "job file with $lines command lines: $(wc -c <"$job") bytes"

probe plain "$program" >/dev/null
probe job "$program" --trust "$job" >/dev/null
plain_runs=() job_runs=()
for _ in $(seq "$runs"); do
    plain_runs+=($(probe plain "$program"))
    job_runs+=($(probe job "$program" --trust "$job"))
done
plain=$(median "${plain_runs[@]}")
opened=$(median "${job_runs[@]}")
echo "start-up to the main window shown (median of $runs, $QT_QPA_PLATFORM):"
printf '  plain                   %8s ms   (runs: %s us)\n' "$(ms "$plain")" "${plain_runs[*]}"
printf '  opening the job file    %8s ms   (runs: %s us)\n' "$(ms "$opened")" "${job_runs[*]}"
printf '  the job file adds       %8s ms\n' "$(ms $((opened - plain)))"
if [ $((opened - plain)) -gt 1000000 ]; then
    echo "target missed: opening the job file adds more than one second" >&2
    exit 1
fi
echo "target met"
