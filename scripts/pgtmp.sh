# Sourced by the run and test scripts: a throwaway PostgreSQL server in a temporary folder.
# kv_pg_start sets KV_PG_DIR, KV_PG_PORT, KV_PG_USER and KV_PG_PASSWORD; kv_pg_stop stops it and
# removes the folder. As root the server runs as the "postgres" user, which initdb insists on.

kv_pg_bindir() {
  local d
  if command -v pg_config >/dev/null 2>&1; then
    d=$(pg_config --bindir 2>/dev/null)
    [ -x "$d/initdb" ] && { echo "$d"; return; }
  fi
  for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    [ -x "$d/initdb" ] && { echo "$d"; return; }
  done
  echo "no PostgreSQL server programs (initdb) found" >&2
  return 1
}

kv_pg_as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

kv_pg_free_port() {
  python3 - <<'PY'
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
s.close()
PY
}

kv_pg_start() {
  local bindir
  bindir=$(kv_pg_bindir) || return 1
  KV_PG_DIR=$(mktemp -d /tmp/kvp2r-pg.XXXXXX)
  KV_PG_PORT=${KV_PG_PORT:-$(kv_pg_free_port)}
  KV_PG_USER=postgres
  KV_PG_PASSWORD=${KV_PG_PASSWORD:-kvp2r-$RANDOM$RANDOM}
  chmod 755 "$KV_PG_DIR"
  printf '%s\n' "$KV_PG_PASSWORD" > "$KV_PG_DIR/pwfile"
  mkdir -p "$KV_PG_DIR/data" "$KV_PG_DIR/sock"
  if [ "$(id -u)" -eq 0 ]; then
    chown -R postgres:postgres "$KV_PG_DIR"
  fi
  kv_pg_as_owner "$bindir/initdb" -D "$KV_PG_DIR/data" -U "$KV_PG_USER" --pwfile="$KV_PG_DIR/pwfile" \
      -E UTF8 --locale=C.UTF-8 --auth-local=trust --auth-host=scram-sha-256 >"$KV_PG_DIR/initdb.log" 2>&1 \
    || { cat "$KV_PG_DIR/initdb.log" >&2; return 1; }
  # pg_stat_statements keeps one entry per statement, role and database, and the suite's programs
  # each make databases of their own on this one server: a whole run makes about 52,000 entries.
  # Past its maximum the extension drops its least used entries (a statement a test has just run
  # once among them), so the maximum stands well above a run's entries (about 390 bytes each of
  # shared memory).
  kv_pg_as_owner "$bindir/pg_ctl" -D "$KV_PG_DIR/data" -l "$KV_PG_DIR/server.log" -w -t 60 \
      -o "-c listen_addresses=127.0.0.1 -p $KV_PG_PORT -c unix_socket_directories=$KV_PG_DIR/sock \
          -c shared_preload_libraries=pg_stat_statements -c pg_stat_statements.max=100000 \
          -c max_connections=200 -c fsync=off \
          -c synchronous_commit=off -c full_page_writes=off -c max_wal_size=256MB -c min_wal_size=64MB" start >/dev/null \
    || { cat "$KV_PG_DIR/server.log" >&2; return 1; }
  KV_PG_BINDIR=$bindir
  export KV_PG_DIR KV_PG_PORT KV_PG_USER KV_PG_PASSWORD KV_PG_BINDIR
}

kv_pg_psql() {
  PGPASSWORD="$KV_PG_PASSWORD" "$KV_PG_BINDIR/psql" -X -q -v ON_ERROR_STOP=1 \
    -h 127.0.0.1 -p "$KV_PG_PORT" -U "$KV_PG_USER" "$@"
}

kv_pg_stop() {
  [ -n "${KV_PG_DIR:-}" ] && [ -d "$KV_PG_DIR/data" ] || return 0
  kv_pg_as_owner "$KV_PG_BINDIR/pg_ctl" -D "$KV_PG_DIR/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$KV_PG_DIR"
  KV_PG_DIR=
}
