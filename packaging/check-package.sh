#!/usr/bin/env bash
# Builds the Debian package and checks it as a user would get it.
#   packaging/check-package.sh [BUILD_DIR]      (default build/pkg)
# Needs the packages of VANTREL_BUILD_PACKAGES and VANTREL_PACKAGING_PACKAGES
# (scripts/packages.sh).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build/pkg}

fail() {
  echo "check-package: $*" >&2
  exit 1
}

# A Release build with the compiler and linker flags of a Debian build
# (fortify, stack protector, relro, bindnow), packed by CPack.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVANTREL_WERROR=ON \
  -DBUILD_TESTING=OFF -DVANTREL_BUILD_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/vantrel_*.deb
(cd "$build" && cpack -G DEB)

version=$("$build/cli/vantrel-convert" --version | awk '{print $2}')
deb="$build/vantrel_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "CPack made no $deb"
dpkg-deb --info "$deb"

# Depends comes from dpkg-shlibdeps: the C++ runtime and the Qt libraries the
# window links.
depends=$(dpkg-deb --field "$deb" Depends)
depends_names=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
  grep -qxF "$lib" <<<"$depends_names" || fail "Depends lacks $lib: $depends"
done

# lintian: errors fail, warnings and information are shown.
lintian --fail-on error --display-info "$deb"

# The package's files, unpacked into a temporary root that any user can read.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
root="$work/root"
dpkg -x "$deb" "$root"
share="$root/usr/share"
for file in usr/bin/vantrel usr/bin/vantrel-convert \
  usr/share/man/man1/vantrel.1.gz usr/share/man/man1/vantrel-convert.1.gz \
  usr/share/doc/vantrel/copyright usr/share/doc/vantrel/changelog.gz; do
  [ -f "$root/$file" ] || fail "the package holds no /$file"
done

# The desktop entry and the metainfo. The component is called by the
# application title "vantrel", as the desktop entry is; the validator's
# recommendation of a reverse domain name for it is shown but does not fail.
desktop="$share/applications/vantrel.desktop"
metainfo="$share/metainfo/vantrel.metainfo.xml"
desktop-file-validate "$desktop"
appstreamcli validate --no-net --override=cid-desktopapp-is-not-rdns=info "$metainfo"

# The entry's name and icon are the title that the shell gives the program:
# the executable's file name cut at its first full stop, lower-cased after its
# first character. The icon is in the package at every size the theme gets.
entry_value() { sed -n "s/^$1=//p" "$desktop"; }
exec_line=$(entry_value Exec)
program=${exec_line%% *}
# The line without its field code (%f, the file that "Open With" passes), as
# a desktop starts it from its menu.
exec_line=${exec_line// %[fFuU]/}
[ -x "$root/usr/bin/$program" ] || fail "Exec names $program, which is not in /usr/bin"
stem=${program%%.*}
rest=${stem:1}
title=${stem:0:1}${rest,,}
[ "$(entry_value Name)" = "$title" ] || fail "Name is not the title $title"
icon=$(entry_value Icon)
[ "$icon" = "$title" ] || fail "Icon is not called $title"
for size in 32 64 128 256; do
  [ -f "$share/icons/hicolor/${size}x${size}/apps/$icon.png" ] ||
    fail "no ${size}x${size} icon named '$icon'"
done

# Every option that vantrel-convert --help lists is in its manual page.
manual=$(zcat "$share/man/man1/vantrel-convert.1.gz" | sed 's/\\-/-/g')
for option in $("$root/usr/bin/vantrel-convert" --help | grep -Eo -- '--[a-z]+' | sort -u); do
  grep -qF -- "$option" <<<"$manual" || fail "the manual page does not mention $option"
done

# The packaged converter, run as a user who owns nothing but the folder it
# writes into, on the sample; its output name is proposed from the input's.
printf '%s\r\n' \
  ' DB 0x00,0x00' \
  ' DB 0x3E,0x01,0xD3,0x80,0xC3,0x00,0x01,0xAA,0x55,0x0F,0xF0,0x12,0x34,0x56,0x78,0x9A' \
  ' DB 0x21,0x00,0x80,0x06,0x0A,0x7E,0x23,0xD3,0x81,0x27,0x10,0xFA,0xC9,0x00,0x00,0x00' \
  ' DB 0x56,0x61,0x6E,0x74,0x72,0x65,0x6C,0x20,0x73,0x61,0x6D,0x70,0x6C,0x65,0x00' \
  >"$work/expected.TXT"
mkdir "$work/run"
cp samples/demo.hex "$work/run/demo.hex"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody "$work/run"
  as_user=(runuser -u nobody --)
fi
(cd "$work/run" && "${as_user[@]}" "$root/usr/bin/vantrel-convert" demo.hex)
cmp "$work/expected.TXT" "$work/run/demo.TXT" || fail "the packaged converter wrote other bytes"

# The window, started as the desktop entry says on a virtual X display: a
# window of the class that StartupWMClass names must appear.
wm_class=$(entry_value StartupWMClass)
export root exec_line wm_class
xvfb-run -a -s '-screen 0 1024x768x24 -nolisten tcp' bash -euo pipefail -c '
  PATH="$root/usr/bin:$PATH" QT_QPA_PLATFORM=xcb $exec_line &
  pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  window=$(timeout 20 xdotool search --sync --onlyvisible --class "^$wm_class\$" | head -n 1 || true)
  [ -n "$window" ] || { echo "check-package: no window of class $wm_class" >&2; exit 1; }
  xprop -id "$window" WM_CLASS
  xprop -id "$window" WM_CLASS | grep -qF ", \"$wm_class\"" ||
    { echo "check-package: the window class is not $wm_class" >&2; exit 1; }
'
echo "check-package: $deb passed"
