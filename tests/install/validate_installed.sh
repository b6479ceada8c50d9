#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what the desktop and the packagers read.
# Usage: validate_installed.sh CMAKE BUILD_DIR
set -euo pipefail
cmake_command=$1 build=$2
prefix=$(mktemp -d /tmp/tessary-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
"$cmake_command" --install "$build" --prefix "$prefix/usr" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
share=$prefix/usr/share

for f in bin/tessary_pro bin/tessary_cards \
         share/applications/varnowe-tessary-pro.desktop \
         share/metainfo/varnowe-tessary-pro.metainfo.xml \
         share/icons/hicolor/scalable/apps/varnowe-tessary-pro.svg \
         share/man/man1/tessary_pro.1 share/man/man1/tessary_cards.1 \
         share/varnowe-tessary-pro/help/index.html share/varnowe-tessary-pro/help/guide.css; do
    [ -f "$prefix/usr/$f" ] || fail "not installed: $f"
done
for size in 16 24 32 48 64 128 256; do
    png=$share/icons/hicolor/${size}x${size}/apps/varnowe-tessary-pro.png
    [ -f "$png" ] || fail "no ${size}x${size} icon"
    # The PNG header's width and height (big-endian, bytes 16 to 23) match the folder's size.
    read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
    [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "${size}x${size} icon is ${w}x${h}"
done

missing=()
for tool in desktop-file-validate appstreamcli groff; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "SKIP: missing ${missing[*]} (scripts/install-deps.sh installs them)"
    exit 77
fi

desktop-file-validate "$share/applications/varnowe-tessary-pro.desktop"
grep -qx 'Categories=Office;ContactManagement;' "$share/applications/varnowe-tessary-pro.desktop" \
    || fail "desktop entry categories"
appstreamcli validate --no-net --explain "$share/metainfo/varnowe-tessary-pro.metainfo.xml"
for page in "$share"/man/man1/*.1; do
    warnings=$(LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 "$page" 2>&1)
    [ -z "$warnings" ] || fail "$page: $warnings"
done

# --help and --version answer without a display.
env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/usr/bin/tessary_pro" --help | grep -q -- --portable \
    || fail "tessary_pro --help"
env -u DISPLAY "$prefix/usr/bin/tessary_pro" --version | grep -q 3.22 || fail "tessary_pro --version"
if env -u DISPLAY "$prefix/usr/bin/tessary_pro" --no-such-option 2>/dev/null; then
    fail "an unknown option was accepted"
fi
echo "installed files valid"
