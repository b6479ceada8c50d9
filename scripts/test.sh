#!/usr/bin/env bash
# Sets up, builds and runs every test. Usage: scripts/test.sh [preset]  (default: debug)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-debug}"
# The test frameworks, the virtual display and what drives it, the printing system, the
# validators of the installed files, the package tools and the second reader of exported cards.
./scripts/install-deps.sh libgtest-dev libgmock-dev libbenchmark-dev \
    xvfb xauth x11-utils xdotool openbox poppler-utils cups cups-ipp-utils printer-driver-dymo \
    desktop-file-utils appstream groff-base dpkg-dev python3-vobject
cmake --preset "$preset" -DTESSARY_WARNINGS_AS_ERRORS=ON -DTESSARY_BUILD_BENCH=ON >/dev/null
cmake --build --preset "$preset" -j"$(nproc)"
ctest --preset "$preset" -j"$(nproc)"
