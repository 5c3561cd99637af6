#!/usr/bin/env bash
# msicheck.sh MSI VERSION: installs the Windows package under Wine (tools/wine-run, in the prefix
# that ORVINTO_WINEPREFIX names) as an administrator would, `msiexec /i MSI /qn`, and checks what
# Windows would then show: the program and its licence in Program Files\Orvinto, the Start menu
# shortcut, and the entry in Programs and Features with the version, the publisher and the icon.
# Any Orvinto that an earlier run left installed is removed first.
# Then it removes the package with `msiexec /x MSI /qn` and checks that none of that is left.
set -euo pipefail
msi=$(realpath "$1") version=$2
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

windows_msi="Z:${msi//\//\\}"
"$wine_run" msiexec /i "$windows_msi" /qn || fail "msiexec /i failed with $?"
for file in "${files[@]}"; do
    [ -s "$drive/$file" ] || fail "not installed: C:\\$file"
done
[ -n "$(shortcuts)" ] || fail "no Start menu shortcut"
said=$(entries)
[ "$(grep -c '^key=' <<<"$said")" -eq 1 ] || fail "Programs and Features should list Orvinto once:" "$said"
for want in "DisplayVersion=$version" "Publisher=Orvinto"; do
    grep -qxF "$want" <<<"$said" || fail "the Programs and Features entry lacks $want:" "$said"
done
# The icon is the program's own.
[ "$(sed -n 's/^DisplayIcon=//p' <<<"$said")" = 'C:\Program Files\Orvinto\orvinto.exe,0' ] ||
    fail "Programs and Features shows no icon of the program's:" "$said"

"$wine_run" msiexec /x "$windows_msi" /qn || fail "msiexec /x failed with $?"
for file in "${files[@]}" "Program Files/Orvinto"; do
    [ ! -e "$drive/$file" ] || fail "left behind: C:\\$file"
done
[ -z "$(shortcuts)" ] || fail "left behind: the shortcut in C:\\$(shortcuts)"
[ -z "$(entries)" ] || fail "Programs and Features still lists Orvinto:" "$(entries)"
echo "the package installs and uninstalls cleanly"
