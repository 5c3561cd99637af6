#!/usr/bin/env bash
# fakeports.sh [--tmpfs-lock] [--nofile N] BUILD_DIR PORTS ARGS...: runs the real
# BUILD_DIR/bin/orvinto with ARGS on PORTS simulated devices (orvinto-simports: silent ones, and
# a scan tool answering at 9600 baud on the last), timed by /usr/bin/time. Needs root: it runs in
# a private mount namespace in which /dev holds only ttyUSB0..ttyUSB<PORTS-1>, bound to the
# devices' pseudo-terminals, and /sys/class/tty describes only those, so the machine's own serial
# ports are out of reach. It first builds what it runs, the targets orvinto and orvinto-simports
# of BUILD_DIR (configured by scripts/configure), at no cost once they are up to date.
# --tmpfs-lock gives the namespace a tmpfs on /run/lock, as Debian mounts it at boot, where the
# serial library's lock files cost no disk sync. --nofile N runs the program with at most N open
# descriptors, as `ulimit -n N` sets it (soft and hard limit).
set -euo pipefail
usage() {
    echo "usage: fakeports.sh [--tmpfs-lock] [--nofile N] BUILD_DIR PORTS ARGS...   (PORTS: 1 to 2000)" >&2
    exit 2
}
lockfs=disk nofile=
while :; do
    case "${1:-}" in
    --tmpfs-lock) lockfs=tmpfs; shift ;;
    --nofile) [ $# -ge 2 ] || usage; nofile=$2; shift 2 ;;
    *) break ;;
    esac
done
[ $# -ge 2 ] || usage
# As many as orvinto-simports serves; with none it would wait forever for ports to report.
[[ $2 =~ ^[1-9][0-9]*$ ]] && [ "$2" -le 2000 ] || usage
build=$(realpath "$1") ports=$2
shift 2
# A fresh build has the program but not the simulated devices, which nothing else needs.
if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "fakeports.sh: $build is not a configured build (scripts/configure makes build/)" >&2
    exit 2
fi
nice cmake --build "$build" -j2 --target orvinto orvinto-simports >&2

# The devices talk through these: the ports' paths come out, the end of input ends them.
control=$(mktemp -d)
trap 'rm -rf "$control"' EXIT
mkfifo "$control/in" "$control/out"
"$build/bin/orvinto-simports" "$ports" <"$control/in" >"$control/out" &
devices=$!
exec {to_devices}>"$control/in" {from_devices}<"$control/out"
ptys=()
for _ in $(seq "$ports"); do read -r pty <&"$from_devices"; ptys+=("$pty"); done

status=0
unshare --mount --propagation private bash -s "$build" "$lockfs" "$nofile" "$control" "${ptys[*]}" "$@" <<'INNER' || status=$?
set -euo pipefail
build=$1 lockfs=$2 nofile=$3 control=$4; read -ra ptys <<<"$5"; shift 5
[ "$lockfs" = tmpfs ] && mount -t tmpfs tmpfs /run/lock
# Inside the folder the script removes at its end, once the namespace and its mounts are gone.
keep=$control/keep
mkdir "$keep" "$keep/pts"; mount --bind /dev/pts "$keep/pts"
touch "$keep/null"; mount --bind /dev/null "$keep/null"
mount -t tmpfs tmpfs /dev
mkdir /dev/pts; mount --bind "$keep/pts" /dev/pts
touch /dev/null; mount --bind "$keep/null" /dev/null
mount -t tmpfs tmpfs /sys/class/tty
for n in "${!ptys[@]}"; do
    touch "/dev/ttyUSB$n"; mount --bind "$keep/pts/${ptys[n]#/dev/pts/}" "/dev/ttyUSB$n"
    # A USB adapter: the device with its identity, its interface, the tty under that.
    usb=/sys/class/tty/.devices/usb$n interface=/sys/class/tty/.devices/usb$n/usb$n:1.0
    device=$interface/ttyUSB$n
    mkdir -p "$device"
    printf '0403\n' >"$usb/idVendor"; printf '6001\n' >"$usb/idProduct"
    printf 'FTDI\n' >"$usb/manufacturer"; printf 'FT232R USB UART\n' >"$usb/product"
    printf 'SIM%05d\n' "$n" >"$usb/serial"
    printf 'DRIVER=ftdi_sio\n' >"$interface/uevent"
    printf 'MAJOR=188\nMINOR=%d\nDEVNAME=ttyUSB%d\n' "$n" "$n" >"$device/uevent"
    ln -s .. "$device/device"
    ln -s /sys/class/tty "$device/subsystem"
    ln -s ".devices/usb$n/usb$n:1.0/ttyUSB$n" "/sys/class/tty/ttyUSB$n"
    mkdir -p /dev/serial/by-id
    ln -s "../../ttyUSB$n" "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_SIM$(printf %05d "$n")-if00-port0"
done
limit=()
[ -n "$nofile" ] && limit=(prlimit --nofile="$nofile")
# The fake devices live outside the real sysfs, which libudev checks unless told not to.
SYSTEMD_DEVICE_VERIFY_SYSFS=0 /usr/bin/time -f 'wall %e s, user %U s, system %S s, peak RSS %M KB' \
    "${limit[@]}" "$build/bin/orvinto" "$@"
INNER
exec {to_devices}>&- {from_devices}<&-
wait "$devices" || true
exit "$status"
