#!/usr/bin/env bash
# guardcheck.sh: tools/wine-run starts Wine only where no serial device can be reached, and
# otherwise refuses, saying why, without starting it. The devices it is shown are made in
# /dev/shm, which it binds into Wine's /dev, and are never opened: a /dev/shm of this check's
# own, in a mount namespace of its own, so that no other run of Wine sees them. It restarts the
# prefix's wineserver and shows it a device: no other run may use the prefix meanwhile.
set -euo pipefail
if [ "${1:-}" != --inside ]; then
    exec unshare --mount --propagation private -- "$(realpath "$0")" --inside
fi
mount -t tmpfs -o mode=1777 guardcheck /dev/shm
wine_run=$(dirname "$0")/../../tools/wine-run
fail() { printf '%s\n' "$@" >&2; exit 1; }
shm=/dev/shm

# Each case: what is put into /dev/shm (nothing, a device node, a folder), the port that
# wine-run is to map, if any, and words of its refusal, or nothing for a run that must go ahead.
# The nodes are harmless devices (null, full) under other names: one named like a serial port,
# one that is simply not among the allowed.
refused="refusing to start Wine: its /dev holds"
cases=(
    "none||"
    "ttyS9 c 1 3||$refused"
    "other c 1 7||$refused"
    "serial dir||$refused"
    "none|COM5=/dev/null|COM5 is no virtual port"
    "none|COM5=$shm|COM5 is no virtual port"
)
for case in "${cases[@]}"; do
    IFS='|' read -r made port refusal <<<"$case"
    rm -rf "${shm:?}"/*
    read -r name kind major minor <<<"$made"
    case $kind in
    c) mknod "$shm/$name" c "$major" "$minor" ;;
    dir) mkdir "$shm/$name" ;;
    esac
    options=()
    [ -z "$port" ] || options=(--port "$port")
    status=0
    said=$("$wine_run" "${options[@]}" cmd /c exit 7 2>&1) || status=$?
    if [ -z "$refusal" ]; then
        # The program's own status comes back.
        [ "$status" -eq 7 ] || fail "with $made and $port, Wine did not run (status $status):" "$said"
    else
        [ "$status" -ne 0 ] && [[ $said == *"$refusal"* ]] ||
            fail "with $made and $port, wine-run did not refuse (status $status):" "$said"
    fi
done
rm -rf "${shm:?}"/*

# A wineserver already running that sees a device wine-run does not allow (one put beside it
# after it started) serves no program: wine-run, run where /dev/shm is clean, starts Wine anew.
"$wine_run" --restart cmd /c exit >/dev/null 2>&1 || fail "Wine did not start"
mknod "$shm/other" c 1 7
status=0
said=$(unshare --mount --propagation private -- \
    sh -c 'mount -t tmpfs -o mode=1777 clean /dev/shm && exec "$0" cmd /c exit 7' "$wine_run" 2>&1) ||
    status=$?
[ "$status" -eq 7 ] && [[ $said == *"the wineserver sees other devices"* ]] ||
    fail "a wineserver that sees another device was used (status $status):" "$said"
echo "wine-run refused every serial device and started Wine where none was"
