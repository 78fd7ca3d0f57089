#!/usr/bin/env bash
# The Debian package: built by CPack from a scratch build of the source tree, checked by lintian
# (errors fail, warnings are listed), unpacked into a scratch root, and the program started from
# there under X finds its help document in the installed data folder.
# Usage: package.sh <path of quorvin>   (env QUORVIN_SOURCE_DIR, QUORVIN_BUILD_DIR)
QUORVIN=$1
. "$(dirname "$0")/lib_x.sh"
src=${QUORVIN_SOURCE_DIR:?}
build=${QUORVIN_BUILD_DIR:-$(dirname "$QUORVIN")}

need_tools cpack ninja dpkg-deb dpkg-shlibdeps lintian desktop-file-validate identify gzip

# A build of its own, so the package never carries a sanitiser or a test build's settings. Kept
# between runs, so a second run builds only what changed. Only the program is built, as
# scripts/run.sh builds it: the README's `cd build && cpack` comes after that.
pkg="$build/e2e-package"
cmake -S "$src" -B "$pkg" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVIN_TESTS=OFF \
    -DQUORVIN_BENCH=OFF -DQUORVIN_SANITIZE=OFF >"$pkg.log" 2>&1 || { cat "$pkg.log"; fail "configure"; }
rm -rf "$pkg/gz"
cmake --build "$pkg" --target quorvin >>"$pkg.log" 2>&1 || { tail -30 "$pkg.log"; fail "build"; }
rm -f "$pkg"/*.deb
(cd "$pkg" && cpack) >>"$pkg.log" 2>&1 || { tail -30 "$pkg.log"; fail "cpack"; }

version=$(sed -n 's/^project(velto-quorvin VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"
deb="$pkg/velto-quorvin_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $deb; made: $(ls "$pkg"/*.deb 2>/dev/null)"

# Dependencies: the linked libraries, the X11 platform plugin Qt loads at run time (in
# libqt6gui6 on Debian 12) and the window's fonts.
depends=$(dpkg-deb -f "$deb" Depends)
for p in libc6 libqt6widgets6 libqt6gui6 libxcb1 fonts-liberation; do
    [[ ", $depends," == *", $p"[\ ,]* ]] || fail "Depends lacks $p: $depends"
done
[ "$(dpkg-deb -f "$deb" Maintainer)" = "Velto Quorvin developers <dev@quorvin.invalid>" ] ||
    fail "maintainer: $(dpkg-deb -f "$deb" Maintainer)"
# The home page is the one the metainfo file names.
homepage=$(sed -n 's|.*<url type="homepage">\([^<]*\)</url>.*|\1|p' "$src/data/org.veltoquorvin.Quorvin.metainfo.xml")
[ -n "$homepage" ] && [ "$(dpkg-deb -f "$deb" Homepage)" = "$homepage" ] ||
    fail "Homepage: '$(dpkg-deb -f "$deb" Homepage)', the metainfo says '$homepage'"

# lintian: errors fail the test; everything else is listed.
lintian_out=$(lintian --fail-on error "$deb" 2>&1)
lintian_rc=$?
lintian_out=$(echo "$lintian_out" | grep -v 'running with root privileges')
echo "lintian says: ${lintian_out:-nothing}"
[ "$lintian_rc" -eq 0 ] || fail "lintian reports errors"

# Unpacked into a scratch root, the layout is what the desktop expects.
start_x
fresh_config
root="$TMP_HOME/root"
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x"
share="$root/usr/share"
[ -x "$root/usr/bin/quorvin" ] || fail "no usr/bin/quorvin"
# The program carries no path of the tree it was built from, as bytes or as Qt's UTF-16 text.
for enc in s l; do
    ! strings -a -e "$enc" "$root/usr/bin/quorvin" | grep -F "$src" ||
        fail "usr/bin/quorvin names the source tree"
done
desktop="$share/applications/velto-quorvin.desktop"
desktop-file-validate "$desktop" || fail "desktop entry does not validate"
grep -qx 'Exec=quorvin' "$desktop" || fail "desktop entry does not start quorvin"
grep -qx 'Icon=velto-quorvin' "$desktop" || fail "desktop entry names another icon"
[ -s "$share/icons/hicolor/scalable/apps/velto-quorvin.svg" ] || fail "no scalable icon"
for s in 16 32 48 64 128 256; do
    png="$share/icons/hicolor/${s}x${s}/apps/velto-quorvin.png"
    [ -s "$png" ] || fail "no ${s}x${s} icon"
    [ "$(identify -format '%wx%h' "$png")" = "${s}x${s}" ] || fail "$png is not ${s}x${s}"
done
man="$share/man/man1/quorvin.1.gz"
gzip -t "$man" 2>/dev/null || fail "no gzipped manual page"
zcat "$man" | grep -q '^\.TH QUORVIN 1' || fail "manual page has no title line"
help="$share/velto-quorvin/qv3x.hlp"
[ -s "$help" ] || fail "no help document at usr/share/velto-quorvin/qv3x.hlp"
[ -s "$share/doc/velto-quorvin/copyright" ] || fail "no copyright file"
# The user unit of --lean, where systemd looks for the units packages bring; nothing enables it.
unit="$root/usr/lib/systemd/user/velto-quorvin-lean.service"
grep -qx 'ExecStart=quorvin --lean' "$unit" || fail "no user unit running quorvin --lean"

# Software centres: the metainfo file validates without an error or a warning, and names the
# launcher and the version this package carries.
need_tools appstreamcli
metainfo="$share/metainfo/org.veltoquorvin.Quorvin.metainfo.xml"
[ -s "$metainfo" ] || fail "no metainfo at usr/share/metainfo"
as_out=$(appstreamcli validate --pedantic --no-net --no-color "$metainfo" 2>&1) ||
    fail "appstreamcli validate: $as_out"
if echo "$as_out" | grep -E '^(E|W):'; then
    fail "appstreamcli validate reports errors or warnings"
fi
grep -q '<launchable type="desktop-id">velto-quorvin.desktop</launchable>' "$metainfo" ||
    fail "metainfo names another launcher"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo has no release $version"
# Each screenshot is one of docs/screenshots/, at the size the file says.
shots=$(sed -n 's|.*<image type="source" width="\([0-9]*\)" height="\([0-9]*\)">https://veltoquorvin.org/screenshots/\([^<]*\)</image>.*|\1x\2 \3|p' "$metainfo")
[ -n "$shots" ] || fail "metainfo lists no screenshots"
while read -r size name; do
    [ -f "$src/docs/screenshots/$name" ] || fail "metainfo screenshot $name is not in docs/screenshots"
    [ "$(identify -format '%wx%h' "$src/docs/screenshots/$name")" = "$size" ] ||
        fail "docs/screenshots/$name is not $size as the metainfo says"
done <<<"$shots"

# The installed program starts, from a folder with nothing of the program in it.
cd "$TMP_HOME" || fail "cd"
installed="$root/usr/bin/quorvin"
"$installed" &
APP_PID=$!
win=$(wait_window "Velto Quorvin3x 1.0" 15) || fail "the installed program's window did not appear"
# Docks and task bars match the window to its launcher by the class half of WM_CLASS.
wm_class=$(xprop -id "$win" WM_CLASS)
wanted=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[[ "$wm_class" == *", \"$wanted\"" ]] || fail "WM_CLASS $wm_class does not end in StartupWMClass=$wanted"

# Help finds the installed document. The copy in the scratch root is given a title of its own,
# so the viewer's window proves which copy it opened.
sed -i 's|<title>[^<]*</title>|<title>Installed help document</title>|' "$help"
wait_until 10 framed "$win" || fail "the installed program's window was not framed"
# The main window's Help button, in the middle of its place (136, 144; 80 x 20).
xdotool mousemove --window "$win" 176 154 click 1
wait_window "Installed help document" 10 >/dev/null ||
    fail "Help did not open usr/share/velto-quorvin/qv3x.hlp: $(xdotool search --onlyvisible --pid "$APP_PID" getwindowname %@ 2>/dev/null | tr '\n' '|')"

wm_close "$win"
wait_exit "$APP_PID" 10
rc=$?
APP_PID=""
[ "$rc" -eq 0 ] || fail "the installed program exited with $rc"
echo "PASS: $(basename "$deb") built, lintian clean of errors, installed layout right," \
    "program starts from it; the help viewer opened the installed document"
