#!/usr/bin/env bash
# serialfacts.sh WINEFACTS_EXE PORT_DIR: runs winefacts under Wine on its virtual ports, whose
# links live in PORT_DIR: COM5 on an echoing device (echodevice.py), COM6 on a path that does not
# exist. The links keep their paths from run to run, so Wine need not be restarted to find them.
set -euo pipefail
here=$(dirname "$0") program=$1 ports=$2
mkdir -p "$ports"
control=$(mktemp -d)
trap 'rm -rf "$control"' EXIT
mkfifo "$control/in" "$control/out"
"$here/echodevice.py" "$ports/com5" <"$control/in" >"$control/out" &
device=$!
exec {to_device}>"$control/in" {from_device}<"$control/out"
read -r -t 10 _ <&"$from_device" || { echo "the echoing device did not start" >&2; exit 1; }
status=0
"$here/../../tools/wine-run" --port "COM5=$ports/com5" --port "COM6=$ports/nothing" "$program" ||
    status=$?
# The end of its input ends the device, if the program did not unplug it.
exec {to_device}>&-
wait "$device" || true
exit "$status"
