#!/usr/bin/env bash
# Measures what CI costs on a new two-core machine: runs .ci/run on a fresh clone of a branch
# (default main) pinned to two cores, first with an empty compiler cache (cold), then on a second
# fresh clone with the cache the first run filled (warm), and prints each run's stage times.
#   tools/ci_budget.sh [branch]        QM_CI_CORES=0,1 chooses the cores
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
branch=${1:-main}
cores=${QM_CI_CORES:-0,1}
work=$(mktemp -d "${TMPDIR:-/tmp}/ci-budget.XXXXXX")
trap 'rm -rf "$work"' EXIT
export CCACHE_DIR="$work/ccache"

ci_run() {
  local name=$1
  git clone -q --branch "$branch" "$repo" "$work/$name"
  echo "== $name run ($(git -C "$work/$name" rev-parse --short HEAD), cores $cores)"
  local status=0
  (cd "$work/$name" && taskset -c "$cores" bash .ci/run) >"$work/$name.log" 2>&1 || status=$?
  sed -n '/^== Stage times/,$p' "$work/$name.log"
  if [ "$status" -ne 0 ]; then
    echo "   FAILED (exit $status); the end of its log:"
    tail -40 "$work/$name.log"
    exit "$status"
  fi
}

ci_run cold
ci_run warm
