#!/usr/bin/env bash
# Builds and runs every check, stage by stage, and prints each stage's wall time and the slowest
# units of each build at the end:
#   format          the format check
#   clang-build     one clang build of the tree but the benchmarks: warnings are errors, with the
#                   address, leak and undefined-behaviour sanitizers and libFuzzer's coverage, fuzz
#                   targets included
#   fuzz            every fuzz target of that build for a bounded time, seeded (fuzz/run.sh)
#   asan-tests      every suite of that build under those sanitizers, in processes of about 25 tests
#   plain-build     the plain build (gcc, RelWithDebInfo with line tables, benchmarks included)
#   plain-tests     every suite of it, one test per process (only when named: the whole binaries
#                   run the same suites, and the sanitized stages run them too)
#   whole-binaries  each test binary run whole, shuffled, twice over
#   tsan-build      the thread-sanitizer build (gcc)
#   tsan-tests      every suite of it under the thread sanitizer
# ./run-tests.sh STAGE... runs only those stages (with the build a test stage runs on). A failing
# stage ends the run; with KEEP_GOING=1 the later stages run too and the run fails at the end.
# TALVO_JOBS=N runs N jobs at once instead of one a core.
set -euo pipefail
cd "$(dirname "$0")"
jobs=${TALVO_JOBS:-$(nproc)}

all=(format clang-build fuzz asan-tests plain-build plain-tests whole-binaries tsan-build tsan-tests)
default=(format clang-build fuzz asan-tests plain-build whole-binaries tsan-build tsan-tests)
declare -A builds=([fuzz]=clang-build [asan-tests]=clang-build [plain-tests]=plain-build
  [whole-binaries]=plain-build [tsan-tests]=tsan-build)
declare -A wanted=()
if [ $# -eq 0 ]; then
  for s in "${default[@]}"; do wanted[$s]=1; done
else
  for s in "$@"; do
    [[ " ${all[*]} " == *" $s "* ]] || { echo "run-tests: no stage '$s' (stages: ${all[*]})" >&2; exit 2; }
    wanted[$s]=1
    [ -z "${builds[$s]:-}" ] || wanted[${builds[$s]}]=1
  done
fi

./scripts/deps.sh

# No test reads or writes the user's own folders; the suites point them elsewhere too.
scratch=$(mktemp -d)
export XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"

# A compiler cache when one is installed (CCACHE_DISABLE=1 measures without it).
launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

names=() seconds=() slowest=() failed=()
table() {
  [ ${#names[@]} -gt 0 ] || return 0
  echo
  echo "== Wall time of each stage on $jobs cores (minutes)"
  local i
  for i in "${!names[@]}"; do printf '%s %s\n' "${names[$i]}" "${seconds[$i]}"; done |
    awk '{ printf "  %-16s %6.1f\n", $1, $2 / 60; t += $2 } END { printf "  %-16s %6.1f\n", "total", t / 60 }'
  for i in "${slowest[@]}"; do printf '%s\n' "$i"; done
  [ ${#failed[@]} -eq 0 ] || echo "== Failed: ${failed[*]}"
}
finish() {
  local status=$?
  [ ${#failed[@]} -eq 0 ] || status=1
  table
  rm -rf "$scratch"
  exit $status
}
trap finish EXIT

# stage NAME COMMAND...: one stage, timed.
stage() {
  local name=$1 t0 status=0
  shift
  [ -n "${wanted[$name]:-}" ] || return 0
  echo "== $name"
  t0=$(date +%s%N)
  "$@" || status=$?
  names+=("$name")
  seconds+=("$((($(date +%s%N) - t0) / 1000000000))")
  [ $status -eq 0 ] && return 0
  failed+=("$name")
  [ "${KEEP_GOING:-0}" = 1 ] || exit $status
}

# build NAME DIR CMAKE-ARGS...: configures and builds DIR, and keeps the slowest units the build
# compiled (the lines its .ninja_log gained) for the table.
build() {
  local name=$1 dir=$2 before=0 status=0
  shift 2
  cmake -S . -B "$dir" -G Ninja "${launcher[@]}" "$@" > /dev/null
  [ -f "$dir/.ninja_log" ] && before=$(wc -l < "$dir/.ninja_log")
  cmake --build "$dir" -j "$jobs" || status=$?
  if [ -f "$dir/.ninja_log" ]; then
    slowest+=("$(printf '== Slowest steps of %s (seconds)\n' "$name"
      tail -n +"$((before + 1))" "$dir/.ninja_log" | grep -v '^#' |
        awk -F'\t' '{ printf "  %7.1f  %s\n", ($2 - $1) / 1000, $4 }' | sort -rn | head -10)")
  fi
  return $status
}

# Each test binary once more, run whole in a shuffled order and twice over, so that no test leans
# on what an earlier one left behind (the machine reset between tests, tests/support/MachineReset.h).
# The two orders of a binary are two processes with their own seeds, so that they run side by side,
# one a core, the longest binaries first.
whole_binaries() {
  local logs binary pass seed status=0
  logs=$(mktemp -d)
  seed=$((RANDOM % 10000 + 1))
  for binary in tests_Game tests_Engine tests_ConsoleSdk tests_tools tests_Include tests_Shared; do
    for pass in 1 2; do
      while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
      # A hang fails the stage instead of holding the run to its end.
      (log="$logs/$binary.$pass"
      if timeout 1800 ./build/tests/"$binary" --gtest_shuffle --gtest_random_seed=$((seed + pass)) \
        --gtest_brief=1 > "$log" 2>&1; then
        echo "$binary (seed $((seed + pass))): $(grep "PASSED" "$log" | tail -1)"
      else
        cat "$log"
        echo "whole-binaries: $binary failed with --gtest_shuffle --gtest_random_seed=$((seed + pass))"
        touch "$logs/failed"
      fi) &
    done
  done
  wait
  [ -e "$logs/failed" ] && status=1
  rm -rf "$logs"
  return $status
}

stage format ./scripts/check-format.sh

# The benchmarks are left to the plain build, which builds them with warnings as errors too: they
# never run under the sanitizers, and they were a seventh of this build's time.
stage clang-build build clang-build build-clang -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_C_FLAGS_DEBUG=-O1 -gline-tables-only" \
  "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -gline-tables-only" -DTALVO_FUZZ=ON -DTALVO_SDL=OFF -DTALVO_BENCH=OFF
stage fuzz env FUZZ_BUILD=build-clang FUZZ_PARALLEL="$jobs" ./fuzz/run.sh
stage asan-tests env ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-clang -j "$jobs" --output-on-failure --timeout 600

# Line tables here too: the suites' stack traces need no more, and full debug information cost the
# libraries and benchmarks a quarter of their compile time (up to two fifths of a unit).
stage plain-build build plain-build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVO_BENCH=ON \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
stage plain-tests ctest --test-dir build -j "$jobs" --output-on-failure --timeout 300
stage whole-binaries whole_binaries

# Line tables are all the thread sanitizer's reports need, and full debug information doubles the
# build's time.
stage tsan-build build tsan-build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVO_TSAN=ON -DTALVO_SDL=OFF \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
# The thread sanitizer sleeps a second at exit by default, for races of threads still running then:
# a second in each test process that leaves a thread (about 160 of them, and every run of the
# game). A tenth of it still lets those threads run into their races.
stage tsan-tests env TSAN_OPTIONS=halt_on_error=0:second_deadlock_stack=1:atexit_sleep_ms=100 \
  ctest --test-dir build-tsan -j "$jobs" --output-on-failure --timeout 600
