#!/usr/bin/env bash
# Builds the benchmarks, starts a throwaway PostgreSQL and runs them. Figures only; nothing fails
# on time. Arguments go to bench_fetch (row count).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh" kv_bench kvp2r
build=${KV_BUILD_DIR:-$root/build}
. "$root/scripts/pgtmp.sh"
trap kv_pg_stop EXIT
kv_pg_start
export PGHOST=127.0.0.1 PGPORT=$KV_PG_PORT PGUSER=$KV_PG_USER PGPASSWORD=$KV_PG_PASSWORD PGDATABASE=postgres
for b in "$build"/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue  # skip the build's helper folders
  echo "== $(basename "$b")"
  if [ "$(basename "$b")" = bench_fetch ]; then "$b" "$@"; else "$b"; fi
done
