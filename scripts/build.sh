#!/usr/bin/env bash
# Configures (once) and builds into build/ with Ninja.
#   build.sh [TARGET ...]   builds only the named targets (and what they need); all of them when none
#   KV_CMAKE_ARGS           extra arguments for the first configure
#   KV_JOBS                 parallel jobs (default: the number of cores)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KV_BUILD_DIR:-$root/build}
if [ ! -f "$build/build.ninja" ]; then
  # shellcheck disable=SC2086
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${KV_CMAKE_ARGS:-}
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" --parallel "${KV_JOBS:-$(nproc)}" "${targets[@]}"
