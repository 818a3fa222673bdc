#!/usr/bin/env bash
# Builds and runs every test: the format check, the fuzz targets for a short bounded time, a build
# of the whole tree with clang (warnings are errors there too; built, not run, to keep CI short),
# then every suite plainly, under the address, leak and undefined-behaviour sanitizers, and under
# the thread sanitizer.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
jobs=$(nproc)
# No test reads or writes the user's own folders; the suites point them elsewhere too.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
./scripts/check-format.sh

if [ -x fuzz/run.sh ]; then
  ./fuzz/run.sh
fi

cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DCMAKE_C_FLAGS_DEBUG=-O0 \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTALVO_BENCH=ON
cmake --build build-clang -j "$jobs"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVO_BENCH=ON
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 300

# Each test binary once more, run whole in a shuffled order and twice over, so that no test leans on
# what an earlier one left behind (the machine reset between tests, tests/support/MachineReset.h).
for binary in tests_ConsoleSdk tests_Include tests_Shared tests_Engine tests_tools tests_Game; do
  ./build/tests/"$binary" --gtest_shuffle --gtest_repeat=2 --gtest_brief=1
done

cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALVO_SANITIZE=ON -DTALVO_SDL=OFF
cmake --build build-san -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-san -j "$jobs" --output-on-failure --timeout 600

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVO_TSAN=ON -DTALVO_SDL=OFF
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=0:second_deadlock_stack=1 \
  ctest --test-dir build-tsan -j "$jobs" --output-on-failure --timeout 600
