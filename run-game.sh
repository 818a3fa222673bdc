#!/usr/bin/env bash
# Builds the game and runs it on the bundled demo disc. Without a display it runs headless
# (null backend: no window, no sound, scripted pads). Extra arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target talvo disc
backend=()
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then backend=(--headless); fi
exec ./build/talvo --disc build/disc "${backend[@]}" "$@"
