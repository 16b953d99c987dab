#!/usr/bin/env bash
# Installs what is missing, builds the dev preset and runs every test, then builds
# the native components with the sanitizers and runs their tests again.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/bootstrap.sh
source scripts/services.sh

jobs=$(nproc)
# The compiler cache stays in the real home: the tests get a throwaway one below.
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:${LSAN_OPTIONS:-}"

make_test_home
trap 'stop_services; rm -rf "$QUORVANEM_TEST_HOME"' EXIT
start_services

for preset in dev asan; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset: tests"
  export QUORVANEM_GRAB_DIR="$PWD/build/$preset/grabs"
  ctest --preset "$preset" -j "$jobs"
done

echo "== fuzz: JSON deserializer, bounded run"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target daq_sdk_json_fuzz
mkdir -p build/fuzz/corpus
if ! build/fuzz/bin/daq_sdk_json_fuzz -max_total_time="${QUORVANEM_FUZZ_SECONDS:-60}" \
  -max_len=4096 -timeout=10 -rss_limit_mb=2048 -artifact_prefix=build/fuzz/ \
  build/fuzz/corpus native/sdk/tests/data/json >build/fuzz/fuzz.log 2>&1; then
  cat build/fuzz/fuzz.log
  exit 1
fi
tail -n 4 build/fuzz/fuzz.log
