#!/usr/bin/env bash
# An installed copy in a root-owned folder, started by an ordinary user from a fresh account
# under a virtual display: it starts, keeps its files under the user's XDG folders, saves with
# Ctrl+S and closes with Ctrl+Q. Needs root (to add the user) and Xvfb and xdotool.
# Usage: installed_user.sh CMAKE BUILD_DIR
set -euo pipefail
cmake_command=$1 build=$2

if [ "$(id -u)" -ne 0 ]; then echo "SKIP: needs root to add a user"; exit 77; fi
for tool in Xvfb xdotool useradd runuser; do
    command -v "$tool" >/dev/null || { echo "SKIP: missing $tool"; exit 77; }
done

work=$(mktemp -d /tmp/tessary-user.XXXXXX)
chmod 755 "$work"
user=tsy$$
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    userdel "$user" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

wait_for() {  # wait_for SECONDS COMMAND...
    local deadline=$((SECONDS + $1)); shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.2
    done
}

# The installation: owned by root, nobody else may write there.
prefix=$work/opt/usr
"$cmake_command" --install "$build" --prefix "$prefix" >/dev/null
chown -R root:root "$work/opt"
chmod -R go-w "$work/opt"

home=$work/home
useradd --home-dir "$home" --create-home --no-user-group --gid nogroup --shell /bin/sh "$user"
runtime=$work/run
install -d -m 700 -o "$user" "$runtime"

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
wait_for 10 test -s "$work/display" || fail "Xvfb did not start"
display=:$(head -n1 "$work/display")
chmod 644 "$work/display"
if command -v openbox >/dev/null; then
    DISPLAY=$display openbox --sm-disable >/dev/null 2>&1 &
    pids+=($!)
fi

# A sanitizer build reports the message bus library's buffer kept for the process's life.
install -m 644 "$(dirname "$0")/lsan.supp" "$work/lsan.supp"
run_program() {
    runuser -u "$user" -- env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY="$display" \
        XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb LANG=C.UTF-8 \
        LSAN_OPTIONS="suppressions=$work/lsan.supp" TSAN_OPTIONS="${TSAN_OPTIONS:-}" \
        "$prefix/bin/tessary_pro" >"$work/program.log" 2>&1
}
run_program &
program=$!
pids+=($program)

window() { DISPLAY=$display xdotool search --onlyvisible --name 'Varnowe Tessary Pro' 2>/dev/null | head -n1; }
has_window() { [ -n "$(window)" ]; }
wait_for 30 has_window || { cat "$work/program.log"; fail "no window"; }

config=$home/.config/varnowe-tessary-pro
data=$home/.local/share/varnowe-tessary-pro
[ -f "$config/tessary_pro.config" ] || fail "no settings file in $config"
[ -f "$data/mydata.data" ] || fail "no data file in $data"
[ "$(stat -c %a "$config")" = 700 ] || fail "$config is not private"
[ "$(stat -c %a "$data")" = 700 ] || fail "$data is not private"
grep -q "^data_file=$data/mydata.data$" "$config/tessary_pro.config" || fail "data_file setting"
grep -q "^help_file=$prefix/share/varnowe-tessary-pro/help/index.html$" \
    "$config/tessary_pro.config" || fail "help_file setting"

# A new card, named in the Name dialog, then Ctrl+S: the first file becomes the backup. Each
# key goes to a window made active first, and each step waits for what it does.
keys() { DISPLAY=$display xdotool key --clearmodifiers "$@"; }
activate() { DISPLAY=$display xdotool windowactivate --sync "$1" >/dev/null 2>&1 || DISPLAY=$display xdotool windowfocus --sync "$1"; }
id=$(window)
activate "$id"
keys ctrl+n
name_dialog() { DISPLAY=$display xdotool search --onlyvisible --name '^Name$' 2>/dev/null | head -n1; }
has_name_dialog() { [ -n "$(name_dialog)" ]; }
no_name_dialog() { [ -z "$(name_dialog)" ]; }
wait_for 20 has_name_dialog || fail "Ctrl+N opened no Name dialog"
activate "$(name_dialog)"
DISPLAY=$display xdotool type --delay 20 'Ada Lovelace'
keys Return
wait_for 20 no_name_dialog || fail "the Name dialog stayed open"
title() { xprop -display "$display" -id "$id" _NET_WM_NAME 2>/dev/null; }
marked() { title | grep -q '"\*Varnowe Tessary Pro"'; }
wait_for 20 marked || fail "no asterisk in the title after a new card: $(title)"
activate "$id"
keys ctrl+s
wait_for 20 test -f "$data/mydata.backup" || fail "Ctrl+S did not save"
grep -q 'Ada Lovelace' "$data/mydata.data" || fail "the card is not in the data file"

# Saved, so Ctrl+Q closes at once.
activate "$id"
keys ctrl+q
ended() { ! kill -0 "$program" 2>/dev/null; }
wait_for 20 ended || fail "Ctrl+Q did not close the window"
wait "$program" || { status=$?; cat "$work/program.log" >&2; fail "the program ended with status $status"; }

# Nothing was written beside the program, and everything the user has is the user's.
[ -z "$(find "$work/opt" -newer "$work/display" -print -quit)" ] || fail "wrote into the installation"
[ -z "$(find "$home" ! -user "$user" -print -quit)" ] || fail "a file not owned by the user"
[ "$(stat -c %a "$data/mydata.data")" = 600 ] || fail "data file mode $(stat -c %a "$data/mydata.data")"
echo "installed copy started, saved and closed as $user"
