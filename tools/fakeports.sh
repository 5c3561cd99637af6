#!/usr/bin/env bash
# fakeports.sh [--tmpfs-lock] BUILD_DIR PORTS ARGS...: runs the real BUILD_DIR/bin/orvinto with
# ARGS on PORTS simulated devices (orvinto-clibench --serve: silent ones, and a scan tool
# answering at 9600 baud on the last), timed by /usr/bin/time. Needs root: it runs in a private
# mount namespace in which /dev holds only ttyUSB0..ttyUSB<PORTS-1>, bound to the devices'
# pseudo-terminals, and /sys/class/tty describes only those, so the machine's own serial ports
# are out of reach. --tmpfs-lock gives the namespace a tmpfs on /run/lock, as Debian mounts it
# at boot, where the serial library's lock files cost no disk sync.
set -euo pipefail
lockfs=disk
[ "${1:-}" = --tmpfs-lock ] && { lockfs=tmpfs; shift; }
build=$(realpath "$1") ports=$2
shift 2

coproc DEVICES { "$build/bin/orvinto-clibench" --serve "$ports"; }
devices=$DEVICES_PID  # bash forgets it once the devices end
ptys=()
for _ in $(seq "$ports"); do read -r pty <&"${DEVICES[0]}"; ptys+=("$pty"); done

status=0
unshare --mount --propagation private bash -s "$build" "$lockfs" "${ptys[*]}" "$@" <<'INNER' || status=$?
set -euo pipefail
build=$1 lockfs=$2; read -ra ptys <<<"$3"; shift 3
[ "$lockfs" = tmpfs ] && mount -t tmpfs tmpfs /run/lock
keep=$(mktemp -d)
mkdir "$keep/pts"; mount --bind /dev/pts "$keep/pts"
touch "$keep/null"; mount --bind /dev/null "$keep/null"
mount -t tmpfs tmpfs /dev
mkdir /dev/pts; mount --bind "$keep/pts" /dev/pts
touch /dev/null; mount --bind "$keep/null" /dev/null
mount -t tmpfs tmpfs /sys/class/tty
for n in "${!ptys[@]}"; do
    touch "/dev/ttyUSB$n"; mount --bind "$keep/pts/${ptys[n]#/dev/pts/}" "/dev/ttyUSB$n"
    device=/sys/class/tty/.devices/usb$n/ttyUSB$n
    mkdir -p "$device"
    printf 'DRIVER=ftdi_sio\n' >"${device%/*}/uevent"
    printf 'MAJOR=188\nMINOR=%d\nDEVNAME=ttyUSB%d\n' "$n" "$n" >"$device/uevent"
    ln -s /sys/class/tty "$device/subsystem"
    ln -s ".devices/usb$n/ttyUSB$n" "/sys/class/tty/ttyUSB$n"
done
# The fake devices live outside the real sysfs, which libudev checks unless told not to.
SYSTEMD_DEVICE_VERIFY_SYSFS=0 /usr/bin/time -f 'wall %e s, user %U s, system %S s, peak RSS %M KB' \
    "$build/bin/orvinto" "$@"
INNER
exec {DEVICES[1]}>&-
wait "$devices" || true
exit "$status"
