#!/usr/bin/env bash
# Sets up, builds and runs every test. Usage: scripts/test.sh [preset]  (default: debug)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-debug}"
./scripts/install-deps.sh xvfb xauth poppler-utils cups printer-driver-dymo
cmake --preset "$preset" -DTESSARY_WARNINGS_AS_ERRORS=ON -DTESSARY_BUILD_BENCH=ON >/dev/null
cmake --build --preset "$preset" -j"$(nproc)"
ctest --preset "$preset" -j"$(nproc)"
