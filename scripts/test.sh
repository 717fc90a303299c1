#!/usr/bin/env bash
# Installs what is missing, builds, starts a throwaway PostgreSQL and a private D-Bus session with
# a secret service, runs every test headless with CTest, stops what it started.
# Exits non-zero when anything fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh"
build=${KV_BUILD_DIR:-$root/build}
KV_BUILD_DIR="$build" bash "$root/scripts/fuzz.sh"

. "$root/scripts/pgtmp.sh"
trap kv_pg_stop EXIT
kv_pg_start
echo "PostgreSQL for the tests: 127.0.0.1:$KV_PG_PORT"

export KV_TEST_HOST=127.0.0.1 KV_TEST_PORT=$KV_PG_PORT KV_TEST_USER=$KV_PG_USER
export KV_TEST_PASSWORD=$KV_PG_PASSWORD KV_TEST_PGBIN=$KV_PG_BINDIR
export QT_QPA_PLATFORM=offscreen

# The secret service lives in its own D-Bus session with a fresh home, so the tests never see
# (or write to) the user's own keyring.
home=$(mktemp -d /tmp/kvp2r-home.XXXXXX)
set +e
HOME=$home XDG_RUNTIME_DIR=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
dbus-run-session -- bash -c '
  echo -n kvp2r | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  eval "$(gnome-keyring-daemon --start --components=secrets 2>/dev/null)"
  export GNOME_KEYRING_CONTROL
  cd "'"$build"'" && ctest --output-on-failure --parallel "$(nproc)" '"${KV_CTEST_ARGS:-}"'
'
rc=$?
set -e
rm -rf "$home"
if [ "$rc" -ne 0 ]; then
  # What the server itself said of a failed run: a crash, a full disk or a restart under the
  # tests shows here, not in any one test's output.
  echo "--- test server: errors beyond a statement's own, and the disk ---"
  grep -E "PANIC|FATAL|terminated by signal|was terminated|No space left|out of memory|database system is|shutting down" \
      "$KV_PG_DIR/server.log" | grep -v "password authentication failed\|does not exist" | tail -n 40 || true
  df -h "$build" "$KV_PG_DIR" || true
  du -sh "$build" "$KV_PG_DIR" 2>/dev/null || true
fi
exit $rc
