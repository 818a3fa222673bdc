#!/usr/bin/env bash
# Fails when a tracked C++ file differs from .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "clang-format not installed"; exit 1; }
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
[ ${#files[@]} -gt 0 ] || exit 0
if ! clang-format --dry-run -Werror "${files[@]}" 2>/tmp/talvo-format.$$; then
  head -40 /tmp/talvo-format.$$
  rm -f /tmp/talvo-format.$$
  echo "format: run 'clang-format -i' on the files above"
  exit 1
fi
rm -f /tmp/talvo-format.$$
echo "format: clean"
