#!/usr/bin/env bash
# Takes the user manual's screenshots again from the real windows (offscreen, on a throw-away
# installation) into docs/images; commit them, then the build makes the manual's PDF.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build > /dev/null
cmake --build build -j"$(nproc)" --target captures_manuel
mkdir -p docs/images
QT_QPA_PLATFORM=offscreen build/bin/captures_manuel docs/images
