#!/usr/bin/env bash
# -DZERV_FUZZ=ON with a compiler other than clang: configuring stops at once
# with a message that says what the option needs, instead of a build without
# fuzz targets.
#   FuzzOption_test.sh SOURCE-DIR
# Exits 77 (skipped) where GCC is not installed.
set -uo pipefail
source=$1
command -v g++ >/dev/null && command -v gcc >/dev/null || { echo "SKIP: gcc and g++ are not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if CC=gcc CXX=g++ cmake -S "$source" -B "$work/build" -DZERV_FUZZ=ON >"$work/out" 2>&1; then
  echo "FAIL: configuring with ZERV_FUZZ=ON and g++ succeeded"
  exit 1
fi
if ! tr -s ' \n' ' ' <"$work/out" | grep -q "ZERV_FUZZ=ON needs clang: the fuzz targets link its libFuzzer, and this build's compiler is GNU"; then
  echo "FAIL: the message does not say what ZERV_FUZZ=ON needs:"
  cat "$work/out"
  exit 1
fi
echo "PASS: ZERV_FUZZ=ON with g++ is refused, naming clang and the compiler in use"
