#!/usr/bin/env bash
# Builds the Debian packages from a shared optimised build installed under /usr:
#   libqel<version> (the shared libraries), libqel-dev (headers, CMake and pkg-config files, qelform,
#   qeleffects) and qel-demo (qeldemo and its database), written to build/package/.
# Install them with: apt-get install ./build/package/*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh
cmake --preset package >/dev/null
cmake --build --preset package -j "$(nproc)"
cpack --preset package
ls -1 "$PWD"/build/package/*.deb
