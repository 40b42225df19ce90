# Sourced by the benchmarks: sets $work to the folder given (made when
# missing, kept afterwards) or, with none, to a fresh temporary folder that is
# removed when the benchmark exits.
#
#   . "$here/work-folder.sh"; bench_work_folder "${2:-}"
bench_work_folder() {
    if [ -n "$1" ]; then
        work=$1
        mkdir -p "$work"
    else
        work=$(mktemp -d)
        trap 'rm -rf "$work"' EXIT
    fi
}
