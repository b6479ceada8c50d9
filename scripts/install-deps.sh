#!/usr/bin/env bash
# Installs what building and running the program needs on Debian 12, and the packages named as
# arguments (scripts/test.sh names those of the tests, bench/compare those of the benchmarks).
# Quiet and quick when everything is already there.
set -euo pipefail

packages=(
    qt6-base-dev cmake g++ make pkg-config libicu-dev nlohmann-json3-dev
    fonts-liberation2 xdg-utils
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing packages (${missing[*]}); run as root" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
