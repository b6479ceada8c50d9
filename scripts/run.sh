#!/usr/bin/env bash
# Builds the program alone (no tests, benchmarks or fuzz targets), installs it and starts the
# installed copy. Usage: scripts/run.sh [PREFIX]
# PREFIX defaults to /usr/local for root and to ~/.local for anyone else; the cards then live
# under ~/.local/share/varnowe-tessary-pro/ and the settings under ~/.config/varnowe-tessary-pro/.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -eq 0 ]; then default_prefix=/usr/local; else default_prefix=$HOME/.local; fi
prefix=${1:-$default_prefix}
./scripts/install-deps.sh
build=build/program
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSARY_BUILD_TESTS=OFF \
    -DTESSARY_BUILD_BENCH=OFF -DTESSARY_FUZZ=OFF -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build "$build" -j"$(nproc)" --target tessary_pro tessary_cards user_guide
cmake --install "$build" >/dev/null
# Desktops pick up the new menu entry and icon at once where these tools are present.
command -v update-desktop-database >/dev/null && update-desktop-database -q "$prefix/share/applications" 2>/dev/null || true
command -v gtk-update-icon-cache >/dev/null && gtk-update-icon-cache -q -t "$prefix/share/icons/hicolor" 2>/dev/null || true
echo "Installed under $prefix; starting $prefix/bin/tessary_pro"
exec "$prefix/bin/tessary_pro"
