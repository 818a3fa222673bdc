#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and runs each for a bounded time
# (FUZZ_SECONDS, default 30 each). Exits non-zero when a target finds a crash.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang++ > /dev/null; then
  echo "fuzz: clang++ not found, skipped"
  exit 0
fi
out=build-fuzz
mkdir -p "$out"
seconds=${FUZZ_SECONDS:-30}
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I. -Ifuzz)
common=(fuzz/FuzzSupport.cpp Include/RsrcFileCompression.cpp)
clang++ "${flags[@]}" fuzz/container_fuzzer.cpp "${common[@]}" -lz -o "$out/container_fuzzer"
clang++ "${flags[@]}" fuzz/stream_fuzzer.cpp Shared/DataResource.cpp Include/MemCardFileIO_PSX2.cpp \
  ConsoleSdk/MemCard/MemCard.cpp "${common[@]}" -lz -o "$out/stream_fuzzer"
for t in container_fuzzer stream_fuzzer; do
  mkdir -p "$out/corpus-$t"
  echo "fuzz: $t for ${seconds}s"
  "$out/$t" -max_total_time="$seconds" -max_len=65536 -print_final_stats=0 "$out/corpus-$t" 2>&1 | tail -3
done
