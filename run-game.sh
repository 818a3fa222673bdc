#!/usr/bin/env bash
# Builds the game and runs it on the bundled demo disc. Without a display it runs headless
# (null backend: no window, no sound, scripted pads) in text-console mode, so that the console's
# debug output reaches standard error. Extra arguments go to the game. The game starts at the front
# end (the main menu); --demo starts the demo level straight away instead (headless runs and
# tests), unless the arguments hold their own console command line after "--".
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
# The build speaks only when it has something to say: one line when it changed anything, its whole
# output when it failed, nothing when the game and the disc were up to date.
log=build/run-game-build.log
mkdir -p build
if [ ! -f build/build.ninja ] &&
  ! cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$log" 2>&1; then
  cat "$log" >&2
  echo "run-game.sh: configuring the build failed (above, and in $log)" >&2
  exit 1
fi
# CMAKE_BUILD_PARALLEL_LEVEL, when set, says how many jobs the build may run.
if ! cmake --build build -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target talvo disc content_tools > "$log" 2>&1; then
  cat "$log" >&2
  echo "run-game.sh: the build failed (above, and in $log)" >&2
  exit 1
fi
# The disc step runs every time and rewrites only what changed: compiling or linking is the news.
if grep -qE "Building (CXX|C) object|Linking " "$log"; then
  echo "run-game.sh: built the game and its disc (the build's output is in $log)" >&2
fi
backend=()
console=()
# Headless runs that write frames or sound, or play an input script, run the whole game (a text
# console has no picture, no sound and no controllers); other headless runs are text-only.
frames=0
for a in "$@"; do
  case "$a" in --frames-dir | --frames-dir=* | --audio-file | --audio-file=* | --play-input | --play-input=*) frames=1 ;; esac
done
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  backend=(--headless)
  if [ "$frames" = 0 ]; then console=(+dedicated); fi
fi
args=()
# The console's command line: "+level" and the level file relative to the install folder, quoted
# because "/" also starts a command there; "+trigger 60" starts the opening scene (Start skips it).
level=()
if [ "${#console[@]}" -gt 0 ]; then level=(-- "${console[@]}"); fi
for a in "$@"; do
  case "$a" in
    --demo) level=(-- "${console[@]}" +level '"Levels/Demo.lvl"' +trigger 60) ;;
    --front-end) ;;
    --) level=(); args+=("$a") ;;
    *) args+=("$a") ;;
  esac
done
exec ./build/talvo --disc build/disc "${backend[@]}" "${args[@]}" "${level[@]}"
