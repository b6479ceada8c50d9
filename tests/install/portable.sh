#!/usr/bin/env bash
# Portable use, with real processes: --portable in an empty folder makes its first run there, and
# a folder that holds tessary_pro.config keeps using itself on the next start without the
# option; the user's XDG folders stay untouched throughout.
# Usage: portable.sh TESSARY_PRO
set -euo pipefail
program=$1
work=$(mktemp -d /tmp/tessary-portable.XXXXXX)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

folder=$work/stick
mkdir -p "$folder" "$work/home" "$work/run"
chmod 700 "$work/run"
cp "$program" "$folder/tessary_pro"

start() {
    env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$work/run" \
        QT_QPA_PLATFORM=offscreen "$folder/tessary_pro" "$@" >"$work/log" 2>&1 &
    pid=$!
}
stop() {
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=
}
wait_for() {  # wait_for SECONDS COMMAND...
    local deadline=$((SECONDS + $1)); shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}

start --portable
wait_for 20 test -s "$folder/tessary_pro.config" || { cat "$work/log"; fail "no first run beside the program"; }
wait_for 5 test -f "$folder/mydata.data" || fail "no data file beside the program"
grep -q "^data_file=$folder/mydata.data$" "$folder/tessary_pro.config" || fail "data_file"
stop

# The settings file alone now makes the folder portable: the next start loads mydata.data there
# (a missing one would stop at the recovery question, which ends nothing here).
start
sleep 2
kill -0 "$pid" 2>/dev/null || { cat "$work/log"; fail "the second start ended"; }
stop
[ -z "$(find "$work/home" -mindepth 1 -print -quit)" ] || fail "wrote into the home folder: $(find "$work/home")"
[ "$(stat -c %s "$folder/mydata.data")" = 240 ] || fail "the empty card file changed"
echo "portable folder kept its files beside the program"
