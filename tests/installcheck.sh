#!/usr/bin/env bash
# installcheck.sh install|package BUILD_DIR BINDIR DATADIR MANDIR DOCDIR MODULEDIR FILE_VERSION
#                 [SCENARIO]
#   install: installs the build into a scratch prefix;
#   package: builds the Debian package into a scratch directory, checks its control data and
#            that lintian has nothing to say about it, and unpacks it.
# Then checks that a desktop finds the program in the tree: the files, the program's version
# note, the version it prints and the title it gives (through the scenario runner, when given),
# its help without a display, and the desktop entry, metainfo and manual page as their
# validators judge them.
set -euo pipefail
mode=$1 build=$2 bindir=$3 datadir=$4 mandir=$5 docdir=$6 moduledir=$7 version=$8 scenario=${9:-}
id=io.github.orvinto.orvinto

fail() { printf '%s\n' "$@" >&2; exit 1; }

for tool in desktop-file-validate appstreamcli readelf; do
    command -v "$tool" >/dev/null ||
        fail "$tool is missing: scripts/test installs it"
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root

# A component install writes its own manifest, not the install_manifest.txt of the user's
# `cmake --install`.
install_tree() {
    cmake --install "$build" --prefix "$root" --component orvinto >/dev/null
    prefix=$root
}

# Runs lintian as an ordinary user: as root it adds a line of its own. It starts in the scratch
# folder, which that user may enter where the build tree may not be (under root's home, say).
lintian_as_user() {
    if [ "$(id -u)" -eq 0 ]; then
        chmod 755 "$scratch"
        (cd "$scratch" &&
            setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME=/nonexistent lintian "$@")
    else
        lintian "$@"
    fi
}

package_tree() {
    command -v lintian >/dev/null || fail "lintian is missing: scripts/test installs it"
    local built
    built=$(cpack --config "$build/CPackConfig.cmake" -B "$scratch" 2>&1) || fail "$built"
    local debs=("$scratch"/orvinto_*.deb) deb
    deb=${debs[0]}
    [ -f "$deb" ] || fail "cpack made no orvinto package:" "$(ls "$scratch")"

    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = orvinto ] || fail "package name: $(field Package)"
    [ -z "$version" ] || [ "$(field Version)" = "$version" ] || fail "version: $(field Version)"
    [ "$(field Section)" = utils ] || fail "section: $(field Section)"
    # From dpkg-shlibdeps, plus the SVG plugin that it cannot see.
    for dep in libc6 libqt6widgets6 libsystemd0 libqt6svg6; do
        field Depends | grep -Eq "(^|, )$dep( |,|$)" || fail "Depends lacks $dep: $(field Depends)"
    done
    [ -z "$(field Homepage)" ] || fail "there is no homepage, yet: $(field Homepage)"

    local owners
    owners=$(dpkg-deb -c "$deb" | awk '$2 != "root/root"')
    [ -z "$owners" ] || fail "not owned by root:" "$owners"

    local said
    said=$(lintian_as_user "$deb" 2>&1) || fail "lintian failed:" "$said"
    [ -z "$said" ] || fail "lintian:" "$said"

    dpkg-deb -x "$deb" "$root"
    prefix=$root/usr
    # Stripped as Debian wants it, with the version note kept.
    ! readelf -S "$prefix/$bindir/orvinto" | grep -Eq '\.symtab|\.debug_|\.comment' ||
        fail "the packaged program is not stripped"
}

case $mode in
install) install_tree ;;
package) package_tree ;;
*) fail "usage: installcheck.sh install|package BUILD_DIR BINDIR DATADIR MANDIR DOCDIR MODULEDIR VERSION" ;;
esac

expected=$(printf '%s\n' "$bindir/orvinto" "$moduledir/orvinto-window.so" \
    "$datadir/applications/$id.desktop" \
    "$datadir/metainfo/$id.metainfo.xml" \
    "$datadir/icons/hicolor/scalable/apps/$id.svg" \
    "$mandir/man1/orvinto.1.gz" "$docdir/copyright" "$docdir/changelog.gz" | sort)
installed=$(cd "$prefix" && find . -type f -printf '%P\n' | sort)
[ "$installed" = "$expected" ] ||
    fail "installed files differ:" "$installed" "expected:" "$expected"

[ -x "$prefix/$bindir/orvinto" ] || fail "$bindir/orvinto is not executable"
# The installed program finds its window's module: the window stays up until it is ended. No
# search is started, so no port is touched.
status=0
QT_QPA_PLATFORM=offscreen timeout 3 "$prefix/$bindir/orvinto" || status=$?
[ "$status" -eq 124 ] || fail "the installed program did not open its window"
if [ -n "$version" ]; then
    readelf -n "$prefix/$bindir/orvinto" | grep -qF "\"version\":\"$version\"" ||
        fail "the installed program lacks its version note"
fi

# The program maps no widget toolkit: only its window's module does.
! readelf -d "$prefix/$bindir/orvinto" | grep -q 'NEEDED.*libQt6Widgets' ||
    fail "the program links the widget toolkit; only its window's module may"

# The terminal commands need no display: none is given them.
headless() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/$bindir/orvinto" "$@"
}
if [ -n "$version" ]; then
    said=$(headless --version 2>&1) || fail "orvinto --version failed:" "$said"
    [ "$said" = "orvinto $version" ] || fail "orvinto --version printed:" "$said"
fi
said=$(headless --help 2>&1) || fail "orvinto --help failed:" "$said"
[[ $said == "Usage: orvinto"* ]] || fail "orvinto --help printed:" "$said"

# The menu entry must start the program that was installed, from the Utility menu, with the
# icon that was installed.
entry=$prefix/$datadir/applications/$id.desktop
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
[ "$exec_name" = orvinto ] || fail "the desktop entry runs '$exec_name'"
grep -Eq '^Categories=(.*;)?Utility;' "$entry" || fail "the desktop entry is not in Utility"
grep -qx "Icon=$id" "$entry" || fail "the desktop entry does not show the installed icon"
# The window's class on X11, so that a dock groups the window with its launcher.
grep -qx "StartupWMClass=orvinto" "$entry" || fail "the desktop entry names another window class"

desktop-file-validate "$entry"
# Even the pedantic remarks count; validate-tree also finds the desktop entry that the
# metainfo's launchable names.
for check in "validate $prefix/$datadir/metainfo/$id.metainfo.xml" "validate-tree $root"; do
    # shellcheck disable=SC2086 # the check is a command and its file
    if ! said=$(appstreamcli $check --no-net --pedantic 2>&1) || grep -q '^[EWIP]:' <<<"$said"; then
        fail "appstreamcli $check:" "$said"
    fi
done

# The manual page renders without a complaint.
man_warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l "$prefix/$mandir/man1/orvinto.1.gz" 2>&1 >/dev/null)
[ -z "$man_warnings" ] || fail "man orvinto:" "$man_warnings"

# The title the window shows, read from the note of the program as installed.
if [ -n "$scenario" ] && [ -n "$version" ]; then
    cp "$prefix/$bindir/orvinto" "$scenario" "$scratch/"
    : >"$scratch/no-ports.map"
    runner=$scratch/$(basename "$scenario")
    title=$(QT_QPA_PLATFORM=offscreen "$runner" "$scratch/no-ports.map" 2>/dev/null |
        sed -n 's/^title: //p')
    [ "$title" = "Orvinto $version" ] || fail "the installed program's title is '$title'"
fi
echo "$mode tree is complete and valid"
