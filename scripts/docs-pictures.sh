#!/usr/bin/env bash
# Rebuilds the form examples, runs them headless (each writes its picture under build/dev/docs/pictures)
# and copies the pictures into docs/guide/pictures, where the guide pages show them; then runs the
# demonstration program's headless tour and copies three of its pages into docs/tour for the README.
#   scripts/docs-pictures.sh
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset dev >/dev/null
targets=$(sed -n 's/^qel_form_example(\([a-z_]*\) .*/\1/p' examples/*/CMakeLists.txt)
# Every qel_form_example is pictured (sprites and effects step their frames themselves, so their pictures
# are the same on every run); the data examples read the demonstration database the build makes.
# shellcheck disable=SC2086
cmake --build --preset dev --target $targets qel_demo_db
ctest --test-dir build/dev -L examples --output-on-failure
mkdir -p docs/guide/pictures
for t in $targets; do cp "build/dev/docs/pictures/$t.png" docs/guide/pictures/; done
cp build/dev/docs/pictures/message_dialog_open.png docs/guide/pictures/

# The strip of demonstration pages in the README: pictures from the headless tour of the program.
cmake --build --preset dev --target qeldemo
tour=$(mktemp -d)
trap 'rm -rf "$tour"' EXIT
build/dev/shell/qeldemo --backend headless --tour "$tour" >/dev/null
mkdir -p docs/tour
for page in frmDemo410 frmDemo420 frmDemo450; do cp "$tour"/[0-9]*-"$page".png "docs/tour/$page.png"; done
