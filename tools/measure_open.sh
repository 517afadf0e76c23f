#!/bin/sh
# Measures how long opening a score file given on the command line takes in the running program, on
# the offscreen platform with a seeded settings store in a temporary home, next to the start-up of
# the same program in the same run. The program logs both at verbose level 1.
# Usage: measure_open.sh score-file [program] [runs]
set -eu
file=$1
program=${2:-build/release/app/quavermont}
runs=${3:-5}
. "$(dirname "$0")/common/seededrun.sh"
run=0
while [ $run -lt "$runs" ]; do
    run=$((run + 1))
    log="$seeded_home/open$run.log"
    start_seeded "$program" "$file" --log-file="$log" --v=1
    pid=$seeded_pid
    i=0
    while ! grep -q "Document file opened after" "$log" 2>/dev/null; do
        i=$((i + 1))
        if [ $i -gt 3000 ]; then echo "the file did not open within 30 s" >&2; kill $pid; exit 1; fi
        sleep 0.01
    done
    kill $pid
    wait $pid 2>/dev/null || true
    startup=$(grep -o "Start-up finished after [0-9]*" "$log" | grep -o "[0-9]*$" || echo "?")
    open=$(grep -o "Document file opened after [0-9]*" "$log" | grep -o "[0-9]*$")
    echo "run $run: start-up $startup ms, open $open ms"
done
