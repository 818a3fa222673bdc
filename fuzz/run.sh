#!/usr/bin/env bash
# Builds the fuzz targets through CMake (clang with libFuzzer, TALVO_FUZZ=ON) and runs each target
# the build lists for a bounded time (FUZZ_SECONDS each, default 15) with a per-input time-out
# (FUZZ_INPUT_TIMEOUT seconds, default 5), seeded from its corpus in fuzz/corpus/<target>/ (which
# fuzz/make-corpus.sh writes with the content tools). New inputs go to the build folder, never into
# the repository. Exits non-zero when a target finds a crash, a leak or a slow input.
# FUZZ_BUILD names a build folder configured with TALVO_FUZZ=ON to use (run-tests.sh passes its
# clang build); without it the targets get a build of their own in build-fuzz/. FUZZ_PARALLEL
# targets run at once (default 1), each for its whole time.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang++ > /dev/null; then
  echo "fuzz: clang++ not found, skipped"
  exit 0
fi
out=${FUZZ_BUILD:-build-fuzz}
seconds=${FUZZ_SECONDS:-15}
timeout=${FUZZ_INPUT_TIMEOUT:-5}
parallel=${FUZZ_PARALLEL:-1}
if [ -z "${FUZZ_BUILD:-}" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVO_FUZZ=ON \
    -DTALVO_TESTS=OFF -DTALVO_SDL=OFF > /dev/null
fi
cmake --build "$out" -j "${FUZZ_JOBS:-$(nproc)}" --target fuzzers > "$out/fuzz-build.log" 2>&1 || {
  tail -40 "$out/fuzz-build.log"
  exit 1
}
# One target: its summary line, or the end of its log and a failure mark.
fuzz_one() {
  local t=$1 seeds=()
  mkdir -p "$out/corpus-$t"
  [ -d "fuzz/corpus/$t" ] && seeds=("fuzz/corpus/$t")
  if ! "$out/fuzz/$t" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$out/$t-" "$out/corpus-$t" "${seeds[@]}" > "$out/$t.log" 2>&1; then
    echo "fuzz: $t for ${seconds}s failed"
    tail -40 "$out/$t.log"
    touch "$out/fuzz-failed"
  else
    echo "fuzz: $t for ${seconds}s: $(grep -E "^stat::number_of_executed_units|^Done" "$out/$t.log" | tail -1)"
  fi
}
rm -f "$out/fuzz-failed"
while read -r t; do
  [ -n "$t" ] || continue
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  fuzz_one "$t" &
done < "$out/fuzzers.txt"
wait
[ ! -e "$out/fuzz-failed" ]
