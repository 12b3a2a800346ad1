#!/usr/bin/env bash
# What goes to customers carries no test hook: no file of the customer's folder that
# `make windows` lays out (programs, DLLs, plugins) holds the pause points' variable or
# message, as `strings` finds them.
# Usage: test_hooks_test.sh [BUILD_WIN]   (after make windows)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build-win}" && pwd)
name=$(sed -n 's/^CV_PACKAGE_NAME:INTERNAL=//p' "$build/CMakeCache.txt")
folder=$build/$name

passed=0
failed=0
while IFS= read -r -d '' file; do
  if strings -a "$file" | grep -q 'CV_PAUSA'; then
    echo "[FALHOU] ${file#"$folder"/} contém CV_PAUSA"
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
done < <(find "$folder" -type f -print0)
[ "$passed" -gt 2 ] || { echo "[FALHOU] pasta do cliente vazia: $folder"; failed=$((failed + 1)); }
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
