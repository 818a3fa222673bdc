#!/usr/bin/env bash
# Builds the fuzz targets through CMake (clang with libFuzzer, TALVO_FUZZ=ON) and runs each target
# the build lists for a bounded time (FUZZ_SECONDS each, default 15) with a per-input time-out
# (FUZZ_INPUT_TIMEOUT seconds, default 5), seeded from its corpus in fuzz/corpus/<target>/ (which
# fuzz/make-corpus.sh writes with the content tools). New inputs go to build-fuzz/, never into the
# repository. Exits non-zero when a target finds a crash, a leak or a slow input.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang++ > /dev/null; then
  echo "fuzz: clang++ not found, skipped"
  exit 0
fi
out=build-fuzz
seconds=${FUZZ_SECONDS:-15}
timeout=${FUZZ_INPUT_TIMEOUT:-5}
CC=clang CXX=clang++ cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVO_FUZZ=ON \
  -DTALVO_TESTS=OFF -DTALVO_SDL=OFF > /dev/null
cmake --build "$out" -j "${FUZZ_JOBS:-$(nproc)}" --target fuzzers > "$out/build.log" 2>&1 || {
  tail -40 "$out/build.log"
  exit 1
}
status=0
while read -r t; do
  [ -n "$t" ] || continue
  mkdir -p "$out/corpus-$t"
  seeds=()
  [ -d "fuzz/corpus/$t" ] && seeds=("fuzz/corpus/$t")
  echo "fuzz: $t for ${seconds}s"
  if ! "$out/fuzz/$t" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$out/$t-" "$out/corpus-$t" "${seeds[@]}" > "$out/$t.log" 2>&1; then
    tail -40 "$out/$t.log"
    status=1
  else
    grep -E "^stat::number_of_executed_units|^Done" "$out/$t.log" | tail -1
  fi
done < "$out/fuzzers.txt"
exit $status
