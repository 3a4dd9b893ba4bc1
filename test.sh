#!/usr/bin/env bash
# Builds every test (sanitized debug build) and runs them, among them the package check (QEL installed
# into a temporary prefix, examples/consumer built against it with CMake and with pkg-config) and the
# form-file check; thread tests also run under ThreadSanitizer. Prints the time of each stage at the end.
set -euo pipefail
cd "$(dirname "$0")"

# One compiler cache for every checkout of the tree: paths below the source root are hashed relative to
# it and the working folder is kept out of the hash, so a clone in another folder (as CI makes) reuses
# what was compiled in any other checkout.
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-include_file_ctime,include_file_mtime,pch_defines,time_macros}"

stages=()
started=$SECONDS
report() {
  local status=$?
  echo
  echo "== stages"
  local s
  for s in "${stages[@]}"; do echo "  $s"; done
  printf '  %-26s %6ds%s\n' "total" $((SECONDS - started)) "$([ $status -eq 0 ] || echo "  (failed)")"
}
trap report EXIT

# stage NAME COMMAND...: runs the command and records how long it took.
stage() {
  local name=$1 t0=$SECONDS
  shift
  echo "== $name"
  if "$@"; then
    stages+=("$(printf '%-26s %6ds' "$name" $((SECONDS - t0)))")
  else
    local rc=$?
    stages+=("$(printf '%-26s %6ds  FAILED' "$name" $((SECONDS - t0)))")
    return $rc
  fi
}

jobs=$(nproc)
tsan_build() {
  local threads
  threads=$(cd build/tsan && ctest -N -L threads | sed -n 's/^ *Test *#[0-9]*: *//p')
  [ -z "$threads" ] || cmake --build --preset tsan -j "$jobs" --target $threads
}
tsan_test() {
  if [ -n "$(cd build/tsan && ctest -N -L threads | sed -n 's/^ *Test *#[0-9]*: *//p')" ]; then
    ctest --preset tsan -j "$jobs"
  fi
}

stage "bootstrap" ./scripts/bootstrap.sh
stage "configure (dev)" cmake --preset dev >/dev/null
stage "build (dev)" cmake --build --preset dev -j "$jobs"
stage "tests (dev, package)" ctest --preset dev -j "$jobs"
stage "configure (tsan)" cmake --preset tsan -DQEL_BUILD_BENCH=OFF >/dev/null
stage "build (tsan, threads)" tsan_build
stage "tests (tsan, threads)" tsan_test
