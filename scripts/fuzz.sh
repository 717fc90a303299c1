#!/usr/bin/env bash
# Builds the fuzz target of the SQL analyzer and formatter with clang (libFuzzer with the address
# and undefined-behaviour sanitizers; only those two modules and Qt Core) into its own build
# folder, and runs it on a fixed number of inputs. Exits non-zero on a crash, a hang or a sanitizer
# report.
#   KV_FUZZ_BUILD_DIR  build folder (default: build-fuzz beside KV_BUILD_DIR)
#   KV_FUZZ_SEED, KV_FUZZ_RUNS  the random seed and the number of inputs (default 1 and 50000): the
#                      run, and so its verdict, is the same on a fast machine and a slow one; a new
#                      seed or more inputs explore further
#   KV_FUZZ_SECONDS    a bound on the run time against a hang of the whole run (default 900)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
main_build=${KV_BUILD_DIR:-$root/build}
build=${KV_FUZZ_BUILD_DIR:-$(dirname "$main_build")/build-fuzz}
seconds=${KV_FUZZ_SECONDS:-900}
mkdir -p "$build/corpus" "$build/seeds"

srcs=("$root/fuzz/fuzz_sql.cpp" "$root/src/common/kvsub_sqlparse.cpp" "$root/src/common/kvsub_sqlformat.cpp"
      "$root/src/common/kvsub_sqlformat_strings.cpp" "$root/src/common/kvsub_sqlconst.cpp"
      "$root/src/common/kvsub_reservewords.cpp")
deps=("${srcs[@]}" "$root/src/common/kvsub_sqlparse.h" "$root/src/common/kvsub_sqlformat.h"
      "$root/src/common/kvsub_sqlformat_strings.h" "$root/src/common/kvsub_sqlconst.h"
      "$root/src/common/kvformatoption.h" "$root/tests/support/kvsqllines_testutil.h")
target="$build/fuzz_sql"
rebuild=0
[ -x "$target" ] || rebuild=1
for f in "${deps[@]}"; do [ "$f" -nt "$target" ] && rebuild=1; done
if [ $rebuild -eq 1 ]; then
  echo "Building $target"
  # shellcheck disable=SC2046
  clang++ -std=c++20 -g -O1 -fPIC -Wall -Wextra \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root/src/common" -I"$root/tests/support" $(pkg-config --cflags Qt6Core) \
    "${srcs[@]}" $(pkg-config --libs Qt6Core) -o "$target"
fi

# Seeds: the pieces of the formatter's test corpus.
awk -v dir="$build/seeds" 'BEGIN { n = 0; f = sprintf("%s/seed%03d.sql", dir, n) }
  /^$/ { n++; f = sprintf("%s/seed%03d.sql", dir, n); next }
  { print > f }' "$root/tests/fixtures/sql/corpus.sql"

echo "Fuzzing the SQL analyzer and formatter on ${KV_FUZZ_RUNS:-50000} inputs (seed ${KV_FUZZ_SEED:-1})"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
"$target" -seed="${KV_FUZZ_SEED:-1}" -runs="${KV_FUZZ_RUNS:-50000}" -max_total_time="$seconds" -timeout=10 -max_len=4096 -print_final_stats=1 \
  -artifact_prefix="$build/" "$build/corpus" "$build/seeds"
