#!/usr/bin/env bash
# Installs what is missing, builds the dev preset (address and undefined-behaviour sanitizers,
# the fuzz targets among it) and runs every test, then runs every fuzz target for a bounded
# time. Prints each stage's wall and CPU time as it ends, and all of them at the end.
set -euo pipefail
cd "$(dirname "$0")"

# Wall and CPU time (user + system of the finished child processes) of each stage.
stage_names=()
stage_times=()
times_file=$(mktemp)
cpu_seconds() {
  # "times" must run in this shell, not in a subshell: its second line holds the user and
  # system time of the finished children, "0m1.500s 0m0.250s".
  times >"$times_file"
  cpu_now=$(tail -n 1 "$times_file" | tr -d s | awk '{ s = 0
    for (i = 1; i <= NF; i++) { split($i, p, "m"); s += p[1] * 60 + p[2] }
    printf "%d", s }')
}
format_seconds() {
  printf '%dm%02ds' $(($1 / 60)) $(($1 % 60))
}
stage_start() {
  stage_name=$1
  stage_wall=$SECONDS
  cpu_seconds
  stage_cpu=$cpu_now
  echo "== $stage_name"
}
stage_end() {
  local wall=$((SECONDS - stage_wall))
  cpu_seconds
  stage_names+=("$stage_name")
  stage_times+=("$(format_seconds "$wall") wall, $(format_seconds $((cpu_now - stage_cpu))) CPU")
  echo "== $stage_name: ${stage_times[-1]}"
}
# Every line of the closing table starts with "==", as the stage lines do, so that a reader
# who keeps only those lines of a long log still sees the whole table.
print_stages() {
  local i
  echo "== stage times ($(nproc) cores)"
  for i in "${!stage_names[@]}"; do
    printf '== %-28s %s\n' "${stage_names[$i]}" "${stage_times[$i]}"
  done
  printf '== %-28s %s wall\n' "total" "$(format_seconds "$SECONDS")"
}
# One exit handler for every way out: the table, then the services and temporary files.
services_started=false
on_exit() {
  print_stages
  if $services_started; then
    stop_services
    rm -rf "$QUORVANEM_TEST_HOME"
  fi
  rm -f "$times_file"
}
trap on_exit EXIT

stage_start "bootstrap"
bash scripts/bootstrap.sh
stage_end
source scripts/services.sh

jobs=$(nproc)
# The compiler cache stays in the real home: the tests get a throwaway one below.
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}"
export QT_QPA_PLATFORM=offscreen
# The sanitized executables carry these defaults and scripts/lsan.supp themselves; the
# environment can still add to them.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:${LSAN_OPTIONS:-}"

make_test_home
services_started=true
start_services

stage_start "dev: configure and build"
# The compiler lines stay in the log: every preset, release included, builds with this one.
cmake --preset dev | grep -E '^ *CMAKE_(C|CXX)_COMPILER='
cmake --build --preset dev -j "$jobs"
stage_end

stage_start "dev: tests"
export QUORVANEM_GRAB_DIR="$PWD/build/dev/grabs"
# Half as many again as there are cores: the road tests spend part of their time waiting on
# timers and the device's deliveries, time another test can use.
ctest --preset dev -j "$((jobs + (jobs + 1) / 2))"
stage_end

# Every fuzz target the tree declares (quorvanem_add_fuzz_target; the dev build has made them),
# each for its share of the fuzzing time, from its seed folder; what a run finds new is kept in
# build/dev/fuzz/corpus/<name>.
fuzz_list=build/dev/fuzz_targets.txt
fuzz_dir=build/dev/fuzz
mapfile -t fuzz_targets < <(grep -v '^$' "$fuzz_list")
if [ "${#fuzz_targets[@]}" -eq 0 ]; then
  echo "no fuzz targets in $fuzz_list"
  exit 1
fi
fuzz_seconds=$((${QUORVANEM_FUZZ_SECONDS:-60} / ${#fuzz_targets[@]}))
[ "$fuzz_seconds" -ge 1 ] || fuzz_seconds=1
for line in "${fuzz_targets[@]}"; do
  IFS=$'\t' read -r fuzz_name fuzz_exe fuzz_seeds fuzz_max_len fuzz_timeout fuzz_rss <<<"$line"
  stage_start "fuzz: $fuzz_name"
  mkdir -p "$fuzz_dir/corpus/$fuzz_name"
  # The time one input may take and the memory bound come from the target's registration.
  if ! "$fuzz_exe" -max_total_time="$fuzz_seconds" -max_len="$fuzz_max_len" \
    -timeout="$fuzz_timeout" -rss_limit_mb="$fuzz_rss" -artifact_prefix="$fuzz_dir/$fuzz_name-" \
    "$fuzz_dir/corpus/$fuzz_name" "$fuzz_seeds" >"$fuzz_dir/$fuzz_name.log" 2>&1; then
    cat "$fuzz_dir/$fuzz_name.log"
    exit 1
  fi
  tail -n 4 "$fuzz_dir/$fuzz_name.log"
  stage_end
done
