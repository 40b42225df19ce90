#!/usr/bin/env bash
# Start-up of the main program must take under one second: from starting the
# program to its main window shown (presets, preferences and the recent list
# loaded). With VIDMORI_STARTUP_PROBE set the program prints the time once the
# window is shown and ends. Beside it run /bin/true (the cost of starting any
# process) and a bare Qt program that shows an empty window (the cost of Qt
# itself), so the number can be read against both. Each side runs several
# times and counts with its median. Exits 1 when the target is missed.
#
#   bench/startup.sh [path/to/vidmori]   (default: build/Clipmori/Vidmori.app/Contents/MacOS/vidmori)
#   RUNS=7, QT_QPA_PLATFORM (default offscreen; use xcb under a display or Xvfb)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
program=${1:-$here/../build/Clipmori/Vidmori.app/Contents/MacOS/vidmori}
runs=${RUNS:-7}
target_ms=1000
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

[ -x "$program" ] || { echo "no program at $program (build it first)" >&2; exit 2; }
[ -n "${EPOCHREALTIME:-}" ] || { echo "needs bash 5 (EPOCHREALTIME)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vidmori-startup.XXXXXX")
trap 'rm -rf "$work"' EXIT
# A configuration of its own, so no running Vidmori takes the start over and
# the user's preferences stay untouched. The first run writes the preferences.
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

now_us() { echo "${EPOCHREALTIME/[.,]/}"; }
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Time from start to the printed "shown" time, in microseconds.
probe() {
    local start shown
    start=$(now_us)
    shown=$(VIDMORI_STARTUP_PROBE=1 "$@" | tail -n 1)
    [ -n "$shown" ] || { echo "no start-up time from $1" >&2; exit 1; }
    awk -v s="$start" -v t="$shown" 'BEGIN { printf "%d\n", t * 1000000 - s }'
}

# The bare Qt program, built here when a compiler and Qt's files are at hand.
bare=''
if command -v g++ >/dev/null && pkg-config --exists Qt6Widgets 2>/dev/null; then
    cat >"$work/bare.cpp" <<'CPP'
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QWidget w;
    w.resize(700, 600);
    w.show();
    QTimer::singleShot(0, [] {
        std::printf("%.6f\n", std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
        QCoreApplication::exit(0);
    });
    return app.exec();
}
CPP
    if g++ -std=c++17 -O2 -fPIC "$work/bare.cpp" -o "$work/bare" $(pkg-config --cflags --libs Qt6Widgets) 2>/dev/null; then
        bare=$work/bare
    fi
fi

probe "$program" >/dev/null # writes the preferences and warms the caches
vm_runs=() true_runs=() bare_runs=()
for _ in $(seq "$runs"); do
    vm_runs+=($(probe "$program"))
    start=$(now_us)
    /bin/true
    true_runs+=($(($(now_us) - start)))
    if [ -n "$bare" ]; then bare_runs+=($(probe "$bare")); fi
done

vm=$(median "${vm_runs[@]}")
ms() { awk -v us="$1" 'BEGIN { printf "%.1f", us / 1000 }'; }
echo "start-up to the main window shown (median of $runs, $QT_QPA_PLATFORM):"
printf '  vidmori        %8s ms   (runs: %s us)\n' "$(ms "$vm")" "${vm_runs[*]}"
[ -z "$bare" ] || printf '  bare Qt window %8s ms\n' "$(ms "$(median "${bare_runs[@]}")")"
printf '  /bin/true      %8s ms\n' "$(ms "$(median "${true_runs[@]}")")"
if [ "$vm" -ge $((target_ms * 1000)) ]; then
    echo "target missed: start-up takes $(ms "$vm") ms, the target is under $target_ms ms" >&2
    exit 1
fi
echo "target met: under $target_ms ms"
