#!/usr/bin/env bash
# msicheck.sh MSI VERSION NEXT_MSI NEXT_VERSION: installs the Windows package under Wine
# (tools/wine-run, in the prefix that ORVINTO_WINEPREFIX names) as an administrator would,
# `msiexec /i MSI /qn`, and checks what Windows would then show: the program and its licence in
# Program Files\Orvinto, the Start menu shortcut, and the entry in Programs and Features with the
# version, the publisher and the icon. Then the package of the next version, NEXT_MSI, must
# replace it, leaving one entry, and MSI may not replace that in turn. Last, `msiexec /x` removes
# the package, and none of it may be left. Any Orvinto that an earlier run left installed is
# removed first.
set -euo pipefail
msi=$(realpath "$1") version=$2 next_msi=$(realpath "$3") next_version=$4
wine_run=$(dirname "$0")/../../tools/wine-run
drive=${ORVINTO_WINEPREFIX:?the Wine prefix to install into}/drive_c

fail() { printf '%s\n' "$@" >&2; exit 1; }

files=("Program Files/Orvinto/orvinto.exe" "Program Files/Orvinto/LICENSE.txt")
# Windows puts a per-machine package's shortcut into every user's Start menu; Wine 8 puts it into
# the installing user's.
start_menus=("ProgramData/Microsoft/Windows/Start Menu/Programs"
    "users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs")
shortcuts() { for menu in "${start_menus[@]}"; do [ -e "$drive/$menu/Orvinto.lnk" ] && echo "$menu"; done; true; }
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

# Each product that Programs and Features lists as Orvinto: its key, then NAME=VALUE lines.
entries() {
    "$wine_run" reg query "$uninstall" /s | tr -d '\r' | awk '
        /^HKEY_/ { key = $0; sub(/.*\\/, "", key); next }
        NF >= 3 && $2 ~ /^REG_/ { name = $1; value = $0; sub(/^ *[^ ]+ +REG_[A-Z_]+ +/, "", value)
                                 values[key] = values[key] name "=" value "\n"
                                 if (name == "DisplayName" && value == "Orvinto") ours[key] = 1 }
        END { for (k in ours) printf "key=%s\n%s", k, values[k] }'
}

for key in $(entries | sed -n 's/^key=//p'); do
    "$wine_run" msiexec /x "$key" /qn || fail "msiexec /x $key failed"
done

# A host file as Windows programs under Wine name it.
windows() { echo "Z:${1//\//\\}"; }

# Checks that Orvinto VERSION is installed, and nothing else of it.
installed() {
    local version=$1 file said
    for file in "${files[@]}"; do
        [ -s "$drive/$file" ] || fail "not installed: C:\\$file"
    done
    [ -n "$(shortcuts)" ] || fail "no Start menu shortcut"
    said=$(entries)
    [ "$(grep -c '^key=' <<<"$said")" -eq 1 ] ||
        fail "Programs and Features should list Orvinto once:" "$said"
    for want in "DisplayVersion=$version" "Publisher=Orvinto"; do
        grep -qxF "$want" <<<"$said" || fail "the Programs and Features entry lacks $want:" "$said"
    done
    # The icon is the program's own.
    [ "$(sed -n 's/^DisplayIcon=//p' <<<"$said")" = 'C:\Program Files\Orvinto\orvinto.exe,0' ] ||
        fail "Programs and Features shows no icon of the program's:" "$said"
}

"$wine_run" msiexec /i "$(windows "$msi")" /qn || fail "msiexec /i failed with $?"
installed "$version"
"$wine_run" msiexec /i "$(windows "$next_msi")" /qn || fail "msiexec /i of $next_version failed with $?"
installed "$next_version"
# msiexec says 1603 (the installation failed), which reaches a shell as 1603 % 256.
status=0
"$wine_run" msiexec /i "$(windows "$msi")" /qn || status=$?
[ "$status" -eq $((1603 % 256)) ] || fail "$version replaced $next_version (status $status)"
installed "$next_version"

"$wine_run" msiexec /x "$(windows "$next_msi")" /qn || fail "msiexec /x failed with $?"
for file in "${files[@]}" "Program Files/Orvinto"; do
    [ ! -e "$drive/$file" ] || fail "left behind: C:\\$file"
done
[ -z "$(shortcuts)" ] || fail "left behind: the shortcut in C:\\$(shortcuts)"
[ -z "$(entries)" ] || fail "Programs and Features still lists Orvinto:" "$(entries)"
echo "the package installs, gives way to the next version only, and uninstalls cleanly"
