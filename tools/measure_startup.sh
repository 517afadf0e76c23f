#!/bin/sh
# Measures the time from process start to an idle main window on the offscreen platform, with a
# seeded settings store in a temporary home (no first-run dialogs). The start is silent at the
# default log level, so the program runs with verbose level 1, which logs "Start-up finished".
# Usage: measure_startup.sh [program]
set -eu
program=${1:-build/release/app/quavermont}
. "$(dirname "$0")/common/seededrun.sh"
log="$seeded_home/startup.log"
start=$(date +%s%N)
start_seeded "$program" --log-file="$log" --v=1
pid=$seeded_pid
i=0
while ! grep -q "Start-up finished" "$log" 2>/dev/null; do
    i=$((i + 1))
    if [ $i -gt 1000 ]; then echo "no idle main window after 10 s" >&2; kill $pid; exit 1; fi
    sleep 0.01
done
end=$(date +%s%N)
kill $pid
wait $pid 2>/dev/null || true
echo "start-up to idle main window: $(( (end - start) / 1000000 )) ms"
grep -o "Start-up finished after [0-9]* ms" "$log"
