#!/usr/bin/env bash
# Measures what CI costs on a new two-core machine: runs .ci/run on a fresh clone of a branch
# (default main) pinned to two cores, first with an empty compiler cache (cold), then on a second
# fresh clone with the cache the first run filled (warm), and prints each run's stage times.
#   tools/ci_budget.sh [branch]   QM_CI_CORES=0,1 chooses the cores; QM_CI_RUNS="warm" measures
#                                 only a warm run, against the cache in CCACHE_DIR
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
branch=${1:-main}
cores=${QM_CI_CORES:-0,1}
commit=$(git -C "$repo" rev-parse "$branch")
work=$(mktemp -d "${TMPDIR:-/tmp}/ci-budget.XXXXXX")
trap 'rm -rf "$work"' EXIT
if [ "${QM_CI_RUNS:-cold warm}" = warm ]; then
  : "${CCACHE_DIR:=$HOME/.cache/ccache}"
  export CCACHE_DIR
else
  export CCACHE_DIR="$work/ccache"
fi

ci_run() {
  local name=$1
  # Both runs build the same commit, even when the branch moves meanwhile.
  git clone -q "$repo" "$work/$name"
  git -C "$work/$name" checkout -q "$commit"
  echo "== $name run ($(git -C "$work/$name" rev-parse --short HEAD), cores $cores)"
  # On a shared machine the figures depend on what else runs: the load they were measured under
  # goes with them.
  local load_before status=0
  load_before=$(cut -d' ' -f1-3 /proc/loadavg)
  (cd "$work/$name" && taskset -c "$cores" bash .ci/run) >"$work/$name.log" 2>&1 || status=$?
  sed -n '/^== Stage times/,$p' "$work/$name.log"
  echo "   load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg)"
  # The whole log stays for reading where the time went.
  cp "$work/$name.log" "${TMPDIR:-/tmp}/ci-budget-$name.log"
  if [ "$status" -ne 0 ]; then
    cp "$work/$name.log" "${TMPDIR:-/tmp}/ci-budget-$name-failed.log"
    echo "   FAILED (exit $status); whole log in ${TMPDIR:-/tmp}/ci-budget-$name-failed.log, its end:"
    tail -40 "$work/$name.log"
    exit "$status"
  fi
}

case "${QM_CI_RUNS:-cold warm}" in
  *cold*) ci_run cold ;;
esac
case "${QM_CI_RUNS:-cold warm}" in
  *warm*) ci_run warm ;;
esac
