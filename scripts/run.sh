#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
# When no server is named (no PGHOST/PGDATABASE/PGUSER/PGPORT in the environment and no
# /U= /H= /D= /P= switch among the arguments), a throwaway PostgreSQL with a small sample database
# is started in a temporary folder first and the program logs on to it; it is removed on exit.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
# Only the program and the files it reads beside itself (SQL reference, help, report template):
# test programs and benchmarks are built by their own commands.
bash "$root/scripts/build.sh" kvp2r
build=${KV_BUILD_DIR:-$root/build}

named=0
[ -n "${PGHOST:-}${PGDATABASE:-}${PGUSER:-}${PGPORT:-}" ] && named=1
for a in "$@"; do
  case "${a,,}" in /u=*|/h=*|/d=*|/p=*) named=1 ;; esac
done

args=("$@")
if [ $named -eq 0 ]; then
  . "$root/scripts/pgtmp.sh"
  trap kv_pg_stop EXIT
  kv_pg_start
  kv_pg_psql -d postgres -c "CREATE DATABASE sample"
  kv_pg_psql -d sample -f "$root/scripts/sample.sql" >/dev/null
  # The password reaches the program (and psql) through a password file of the throwaway folder,
  # never through the command line, where every user of the machine could read it.
  pgpass="$KV_PG_DIR/pgpass"
  (umask 077; printf '127.0.0.1:%s:*:%s:%s\n' "$KV_PG_PORT" "$KV_PG_USER" "$KV_PG_PASSWORD" > "$pgpass")
  export PGPASSFILE=$pgpass
  echo "Throwaway PostgreSQL on 127.0.0.1:$KV_PG_PORT, database \"sample\", user $KV_PG_USER"
  echo "To look at it with psql beside the program:"
  echo "  PGPASSFILE=$pgpass psql -h 127.0.0.1 -p $KV_PG_PORT -U $KV_PG_USER -d sample"
  args=("/U=$KV_PG_USER" "/D=sample" "/H=127.0.0.1" "/P=$KV_PG_PORT" "/S=shop" "$@")
fi

runner=()
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  runner=(xvfb-run -a -s "-screen 0 1280x800x24")
  echo "No display: running under Xvfb."
fi
"${runner[@]}" "$build/kvp2r" "${args[@]}"
