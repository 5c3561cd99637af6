#!/usr/bin/env bash
# execheck.sh EXE VERSION DISPLAY_DIR: the program stands alone, as a user copies it: a 64-bit GUI
# program that imports only the DLLs every Windows has, whose window opens under Wine on the
# suite's X server (tests/windows/xvfb.sh) titled "Orvinto VERSION", and which ends when the
# window is closed (Alt+F4, as a user would).
set -euo pipefail
exe=$1 version=$2 display_dir=$3
here=$(dirname "$0")
fail() { printf '%s\n' "$@" >&2; exit 1; }

headers=$(x86_64-w64-mingw32-objdump -p "$exe")
grep -q '^Magic[[:space:]]*020b' <<<"$headers" || fail "not a 64-bit (PE32+) program"
grep -q '^Subsystem[[:space:]]*00000002' <<<"$headers" || fail "not a GUI program"
# Windows' own, present on every Windows since 7: the C runtime is linked in, or msvcrt's.
allowed='^(advapi32|comctl32|gdi32|kernel32|msvcrt|ole32|oleacc|oleaut32|shell32|user32|version|winmm)\.dll$'
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z')
others=$(grep -Ev "$allowed" <<<"$imports" || true)
[ -z "$others" ] || fail "imports DLLs that Windows does not have:" "$others"

export DISPLAY=":$(tr -d '\n' <"$display_dir/display")"
"$here/xvfb.sh" run "$display_dir" "$exe" >/dev/null 2>&1 &
program=$!
title="Orvinto $version"
window=''
for _ in $(seq 120); do
    window=$(xdotool search --name "^${title//./\\.}\$" 2>/dev/null | head -1) && [ -n "$window" ] && break
    kill -0 "$program" 2>/dev/null || fail "the program ended before its window showed"
    sleep 0.5
done
if [ -z "$window" ]; then
    kill "$program"
    fail "no window titled \"$title\" showed within 60 s"
fi
xdotool windowfocus --sync "$window" key alt+F4
for _ in $(seq 60); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.5
done
if kill -0 "$program" 2>/dev/null; then
    kill "$program"
    fail "the program did not end when its window was closed"
fi
status=0
wait "$program" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "a 64-bit GUI program on Windows' own DLLs; its window \"$title\" opened and closed"
