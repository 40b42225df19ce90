# Helpers for the start-up benchmarks that compare two starts of the main
# program in one run (sourced, not run): the probe (VIDMORI_STARTUP_PROBE makes
# the program print the time once its main window is shown, then end), the
# median, and a private configuration for each program measured, so no running
# Vidmori takes a start over and the user's preferences stay untouched.
#
#   probe_setup WORK           once, before the first probe (WORK: a private folder)
#   probe NAME PROGRAM [ARG...]  the time from start to main window, in microseconds,
#                              with the configuration of NAME (made at its first use)
#   median N...                the median of the numbers
#   ms US                      microseconds as milliseconds with one decimal

probe_setup() {
    probe_work=$1
    [ -n "${EPOCHREALTIME:-}" ] || { echo "needs bash 5 (EPOCHREALTIME)" >&2; exit 2; }
    export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
}

probe_now_us() { echo "${EPOCHREALTIME/[.,]/}"; }

probe() {
    local name=$1 start shown
    shift
    mkdir -p "$probe_work/$name/config" "$probe_work/$name/runtime"
    chmod 700 "$probe_work/$name/runtime"
    start=$(probe_now_us)
    shown=$(XDG_CONFIG_HOME=$probe_work/$name/config XDG_RUNTIME_DIR=$probe_work/$name/runtime \
        VIDMORI_STARTUP_PROBE=1 "$@" | tail -n 1)
    [ -n "$shown" ] || { echo "no start-up time from $*" >&2; exit 1; }
    awk -v s="$start" -v t="$shown" 'BEGIN { printf "%d\n", t * 1000000 - s }'
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

ms() { awk -v us="$1" 'BEGIN { printf "%.1f", us / 1000 }'; }
