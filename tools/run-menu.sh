#!/usr/bin/env bash
# Builds both programs and opens the disc menu on the bundled sample disc. Arguments go to the
# menu (for instance /ABOUT).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
cmake --build build --target sample_disc
exec build/samples/disc/autorun "$@"
