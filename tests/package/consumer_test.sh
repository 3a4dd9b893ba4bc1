#!/usr/bin/env bash
# consumer_test.sh BUILD_DIR CONSUMER_SOURCE CMAKE CXX PKG_CONFIG
# Installs the build into a temporary prefix, then builds and runs the consumer against it twice:
# through find_package(QEL) and through `pkg-config --cflags --libs qel`.
set -euo pipefail
build=$1 consumer=$2 cmake=$3 cxx=$4 pkgconfig=$5

work=$(mktemp -d "${TMPDIR:-/tmp}/qel-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

step() { printf '== %s\n' "$*"; }

step "install into $prefix"
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; exit 1; }
for f in include/qel/effects/transition.h include/qel/platform/core/object.h bin/qelform bin/qeldemo \
         share/qel/dbdemos.db; do
  [ -e "$prefix/$f" ] || { echo "missing from the installation: $f"; exit 1; }
done
config=$(find "$prefix" -path '*/cmake/QEL/QELConfig.cmake' | head -n 1)
pcfile=$(find "$prefix" -path '*/pkgconfig/qel.pc' | head -n 1)
[ -n "$config" ] || { echo "missing from the installation: QELConfig.cmake"; exit 1; }
[ -n "$pcfile" ] || { echo "missing from the installation: qel.pc"; exit 1; }
# The installation must not point back into the build or source tree.
if grep -rlF -e "$build" "$prefix"/lib*/cmake "$pcfile"; then
  echo "the package files above name the build folder $build"; exit 1
fi

step "installed qelform"
printf 'object Form1: TForm\n  Caption = %s\nend\n' "'Installed'" >"$work/form.qfm"
"$prefix/bin/qelform" format "$work/form.qfm" >"$work/canonical.qfm"
"$prefix/bin/qelform" roundtrip "$work/canonical.qfm"

step "consumer with CMake (find_package)"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
"$cmake" -S "$consumer" -B "$work/cmake-build" "${generator[@]}" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Debug >"$work/configure.log" || { cat "$work/configure.log"; exit 1; }
found=$(sed -n 's/^QEL_DIR:PATH=//p' "$work/cmake-build/CMakeCache.txt")
[ "$found" = "$(dirname "$config")" ] || { echo "find_package(QEL) found $found, not the installed $config"; exit 1; }
"$cmake" --build "$work/cmake-build" >"$work/build.log" || { cat "$work/build.log"; exit 1; }
"$work/cmake-build/consumer" --snapshot "$work/cmake.png"
# An installed program finds the demonstration database in the installed data folder.
cp "$work/cmake-build/consumer" "$prefix/bin/consumer"
out=$(env -u QEL_DBDEMOS -u QEL_ALIASES HOME="$work" "$prefix/bin/consumer" --database)
echo "$out"
used=$(printf '%s\n' "$out" | sed -n 's/^consumer: DBDEMOS is \(.*\); customer has .*/\1/p')
if [ -z "$used" ] || [ "$(realpath "$used")" != "$(realpath "$prefix/share/qel/dbdemos.db")" ]; then
  echo "the installed program did not use $prefix/share/qel/dbdemos.db"; exit 1
fi

step "consumer with a plain compiler call (pkg-config)"
export PKG_CONFIG_PATH="$(dirname "$pcfile")${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
flags=$("$pkgconfig" --cflags --libs qel)
echo "pkg-config --cflags --libs qel: $flags"
# shellcheck disable=SC2086 # the flags are words
"$cxx" "$consumer/main.cpp" "$consumer/database.cpp" $flags -o "$work/consumer-pc"
"$work/consumer-pc" --snapshot "$work/pkg-config.png"
cmp -s "$work/cmake.png" "$work/pkg-config.png" || { echo "the two consumers drew different pictures"; exit 1; }
step "package consumer: passed"
