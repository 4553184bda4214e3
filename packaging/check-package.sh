#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the two Debian packages, vantrel-convert (the command line) and
# vantrel (the window), and checks them as a user would get them.
#   packaging/check-package.sh [BUILD_DIR]      (default build/pkg)
# Needs the packages of VANTREL_BUILD_PACKAGES and VANTREL_PACKAGING_PACKAGES
# (scripts/packages.sh). Each check is announced, and the first that fails
# ends the script. With VANTREL_STAGE_REPORT set to a file, a line with the
# number of checks run, passed and failed is added to it at the end. The
# virtual X display is the first free one from VANTREL_X_DISPLAY on (a number;
# xvfb-run's own choice, from 99, when it is unset), for a machine whose
# displays are shared out.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build/pkg}

fail() {
  echo "check-package: $*" >&2
  exit 1
}

# check NAME FUNCTION: runs one check under set -e. A check that cannot run
# here calls skip with the reason.
checks_run=0
checks_passed=0
checks_skipped=()
current_check=
skipped=
check() {
  current_check=$1
  skipped=
  checks_run=$((checks_run + 1))
  printf 'check-package: -- %s\n' "$1"
  "$2"
  if [ -n "$skipped" ]; then
    checks_skipped+=("$1 ($skipped)")
    echo "check-package: skipped: $1 ($skipped)"
  else
    checks_passed=$((checks_passed + 1))
  fi
  current_check=
}
skip() { skipped=$1; }

work=$(mktemp -d)
finish() {
  local status=$?
  rm -rf "$work"
  if [ -n "$current_check" ]; then echo "check-package: failed: $current_check" >&2; fi
  if [ -n "${VANTREL_STAGE_REPORT:-}" ]; then
    local failed=$((checks_run - checks_passed - ${#checks_skipped[@]})) name
    printf '%d checks: %d passed, %d failed, %d skipped\n' "$checks_run" "$checks_passed" \
      "$failed" "${#checks_skipped[@]}" >>"$VANTREL_STAGE_REPORT"
    for name in "${checks_skipped[@]}"; do
      printf 'skipped: %s\n' "$name" >>"$VANTREL_STAGE_REPORT"
    done
  fi
  return "$status"
}
trap finish EXIT

# A Release build with the compiler and linker flags of a Debian build
# (fortify, stack protector, relro, bindnow), packed by CPack.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVANTREL_WERROR=ON \
  -DBUILD_TESTING=OFF -DVANTREL_BUILD_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/vantrel_*.deb "$build"/vantrel-convert_*.deb
(cd "$build" && cpack -G DEB)

version=$("$build/cli/vantrel-convert" --version | awk '{print $2}')
arch=$(dpkg --print-architecture)
cli_deb="$build/vantrel-convert_${version}_${arch}.deb"
deb="$build/vantrel_${version}_${arch}.deb"
for package in "$cli_deb" "$deb"; do
  [ -f "$package" ] || fail "CPack made no $package"
  dpkg-deb --info "$package"
done

# Each package's files, unpacked into a temporary root of its own that any
# user can read; $root and $share are the window's.
chmod 755 "$work"
cli_root="$work/cli-root"
root="$work/root"
dpkg -x "$cli_deb" "$cli_root"
dpkg -x "$deb" "$root"
share="$root/usr/share"
desktop="$share/applications/vantrel.desktop"
metainfo="$share/metainfo/vantrel.metainfo.xml"
mime_definition="$share/mime/packages/vantrel.xml"
entry_value() { sed -n "s/^$1=//p" "$desktop"; }

# Depends comes from dpkg-shlibdeps: the C++ run-time, for both packages,
# and the Qt libraries the window links, for vantrel, which also names Qt's
# Wayland platform plugin, which nothing links, and recommends the command
# line. vantrel-convert needs no Qt at all, neither in Depends nor in the
# libraries its program links.
names_of() { sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$1"; }
depends() {
  local depends names lib linked
  depends=$(dpkg-deb --field "$deb" Depends)
  names=$(names_of "$depends")
  for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 qt6-wayland; do
    grep -qxF "$lib" <<<"$names" || fail "vantrel's Depends lacks $lib: $depends"
  done
  [ "$(dpkg-deb --field "$deb" Recommends)" = "vantrel-convert (= $version)" ] ||
    fail "vantrel does not recommend vantrel-convert $version"
  depends=$(dpkg-deb --field "$cli_deb" Depends)
  echo "check-package: vantrel-convert depends on $depends"
  names=$(names_of "$depends")
  for lib in libc6 libstdc++6; do
    grep -qxF "$lib" <<<"$names" || fail "vantrel-convert's Depends lacks $lib: $depends"
  done
  if grep -qi 'qt' <<<"$names"; then fail "vantrel-convert depends on Qt: $depends"; fi
  linked=$(readelf -d "$cli_root/usr/bin/vantrel-convert" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  [ -n "$linked" ] || fail "readelf lists no library that vantrel-convert links"
  if grep -qi 'qt' <<<"$linked"; then fail "vantrel-convert links Qt: $linked"; fi
}

# lintian, on both packages: errors and warnings fail, information is shown.
lintian_check() {
  lintian --fail-on error,warning --display-info "$cli_deb" "$deb"
}

# Each package holds its own files, and none of the other's.
files() {
  local file
  for file in usr/bin/vantrel-convert usr/share/man/man1/vantrel-convert.1.gz \
    usr/share/doc/vantrel-convert/copyright usr/share/doc/vantrel-convert/changelog.gz; do
    [ -f "$cli_root/$file" ] || fail "vantrel-convert holds no /$file"
    [ ! -e "$root/$file" ] || fail "vantrel holds /$file, which is vantrel-convert's"
  done
  for file in usr/bin/vantrel usr/share/man/man1/vantrel.1.gz \
    usr/share/doc/vantrel/copyright usr/share/doc/vantrel/changelog.gz \
    usr/share/applications/vantrel.desktop usr/share/metainfo/vantrel.metainfo.xml \
    usr/share/mime/packages/vantrel.xml; do
    [ -f "$root/$file" ] || fail "vantrel holds no /$file"
    [ ! -e "$cli_root/$file" ] || fail "vantrel-convert holds /$file, which is vantrel's"
  done
}

# The licence: LICENSE in the repository, the same text as the package's
# machine-readable copyright file gives for every file under "Expat", and
# MIT (Expat's SPDX name) in the metainfo.
licence() {
  local copyright
  grep -qx 'Copyright (c) 2026 The Vantrel developers' LICENSE || fail "LICENSE names no copyright"
  for copyright in "$cli_root/usr/share/doc/vantrel-convert/copyright" \
    "$root/usr/share/doc/vantrel/copyright"; do
    head -n 1 "$copyright" |
      grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
      fail "$copyright is not in the machine-readable format"
    # The Files: * paragraph and the text of the licence it names.
    awk -v RS= 'index($0, "Files: *\n") == 1' "$copyright" | grep -qx 'License: Expat' ||
      fail "$copyright gives no Expat licence for Files: *"
    diff <(sed '1,/^Copyright /d' LICENSE | sed '1{/^$/d}') \
      <(awk -v RS= -v ORS='\n\n' '/^License: Expat\n/' "$copyright" |
        sed '1d; s/^ //; s/^\.$//; ${/^$/d}') ||
      fail "$copyright's Expat text differs from LICENSE"
  done
  grep -qF '<project_license>MIT</project_license>' "$metainfo" ||
    fail "the metainfo names no project licence MIT"
}

# The desktop entry and the metainfo. The component is called by the
# application title "vantrel", as the desktop entry is; the validator's
# recommendation of a reverse domain name for it is shown but does not fail.
validators() {
  desktop-file-validate "$desktop"
  appstreamcli validate --no-net --override=cid-desktopapp-is-not-rdns=info "$metainfo"
}

# The entry's name and icon are the title that the shell gives the program:
# the executable's file name cut at its first full stop, lower-cased after its
# first character. The icon is in the package at every size the theme gets.
title_and_icon() {
  local exec_line program stem rest title icon size
  exec_line=$(entry_value Exec)
  program=${exec_line%% *}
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
}

# Every option that each program's --help lists is in its manual page. The
# window program answers --help without a display.
manual_pages() {
  local program from manual option
  for program in vantrel-convert vantrel; do
    from=$root
    if [ "$program" = vantrel-convert ]; then from=$cli_root; fi
    manual=$(zcat "$from/usr/share/man/man1/$program.1.gz" | sed 's/\\-/-/g')
    for option in $(env -u DISPLAY -u WAYLAND_DISPLAY "$from/usr/bin/$program" --help |
      grep -Eo -- '--[a-z]+' | sort -u); do
      grep -qF -- "$option" <<<"$manual" || fail "the $program page does not mention $option"
    done
  done
}

# The packaged converter, run as a user who owns nothing but the folder it
# writes into, on the sample; its output name is proposed from the input's.
converter() {
  local as_user=()
  printf '%s\r\n' \
    ' DB 0x00,0x00' \
    ' DB 0x3E,0x01,0xD3,0x80,0xC3,0x00,0x01,0xAA,0x55,0x0F,0xF0,0x12,0x34,0x56,0x78,0x9A' \
    ' DB 0x21,0x00,0x80,0x06,0x0A,0x7E,0x23,0xD3,0x81,0x27,0x10,0xFA,0xC9,0x00,0x00,0x00' \
    ' DB 0x56,0x61,0x6E,0x74,0x72,0x65,0x6C,0x20,0x73,0x61,0x6D,0x70,0x6C,0x65,0x00' \
    >"$work/expected.TXT"
  mkdir "$work/run"
  cp samples/demo.hex "$work/run/demo.hex"
  if [ "$(id -u)" -eq 0 ]; then
    chown nobody "$work/run"
    as_user=(runuser -u nobody --)
  fi
  (cd "$work/run" && "${as_user[@]}" "$cli_root/usr/bin/vantrel-convert" demo.hex)
  cmp "$work/expected.TXT" "$work/run/demo.TXT" || fail "the packaged converter wrote other bytes"
}

# The package's MIME definition is the type that the desktop entry offers to
# open, and dpkg's file triggers of shared-mime-info and desktop-file-utils
# (which rebuild the MIME and desktop databases) watch the folders it is
# installed into, so installing the package activates them; it has no
# maintainer scripts of its own.
mime_and_triggers() {
  local type package interests folder activated scripts
  type=$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$mime_definition")
  [ -n "$type" ] || fail "the MIME definition names no type"
  [ "$(entry_value MimeType)" = "$type;" ] || fail "MimeType= is not $type;"
  for package in shared-mime-info desktop-file-utils; do
    interests=$(dpkg-query --control-show "$package" triggers | awk '/^interest/ {print $2}')
    activated=
    for folder in $interests; do
      if dpkg-deb --contents "$deb" | awk '{print $6}' | grep -q "^\.$folder/."; then
        activated=$folder
      fi
    done
    [ -n "$activated" ] || fail "the package installs nothing that $package's trigger watches"
    echo "check-package: installing activates $package's trigger on $activated"
  done
  for package in "$cli_deb" "$deb"; do
    scripts=$(dpkg-deb --ctrl-tarfile "$package" | tar -t | sed 's|^\./||' |
      grep -vxE '|control|md5sums' || true)
    [ -z "$scripts" ] || fail "$package has maintainer scripts: $scripts"
  done
}

# "Open With": with the package's files as the only data folder besides the
# system's and an empty home, the databases built as the triggers build them,
# xdg-mime (which asks gio on a GNOME desktop, Debian 12's default) tells each
# file's type and the program that opens it.
open_with() {
  local type data home files name expected found
  type=$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$mime_definition")
  home="$work/home"
  files="$work/files"
  mkdir -p "$home" "$files" "$work/xdg"
  ask() {
    env HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
      XDG_CONFIG_DIRS="$work/xdg" XDG_DATA_DIRS="$data" XDG_CURRENT_DESKTOP=GNOME \
      xdg-mime query "$@"
  }
  cp samples/demo.hex "$files/demo.hex"
  data=/usr/share
  found=$(ask default "$type")
  [ -z "$found" ] || fail "without the package, $found already opens $type"
  echo "check-package: without the package, demo.hex is $(ask filetype "$files/demo.hex")"

  update-mime-database "$share/mime"
  update-desktop-database "$share/applications"
  data="$share:/usr/share"
  # Each file name, and what it is: the globs in either case, a first line of
  # a record for a name that no glob matches, and text that only opens with a
  # colon.
  for name in demo.HEX demo.ihx demo.ihex demo.h86 firmware; do
    cp samples/demo.hex "$files/$name"
  done
  printf ':this line is no record\n' >"$files/notes"
  while read -r name expected; do
    found=$(ask filetype "$files/$name")
    [ "$found" = "$expected" ] || fail "xdg-mime says $name is $found, not $expected"
    echo "check-package: $name is $found"
  done <<EOF
demo.hex $type
demo.HEX $type
demo.ihx $type
demo.ihex $type
demo.h86 $type
firmware $type
notes text/plain
EOF
  found=$(ask default "$type")
  [ "$found" = vantrel.desktop ] || fail "xdg-mime says '$found' opens $type, not vantrel.desktop"
  echo "check-package: $type opens with $found"
}

# in_scratch_root LOG SCRIPT: runs the bash SCRIPT as root over a copy of /usr
# and /var that only it sees (overlays in a mount namespace of its own, thrown
# away at its end), with its output in LOG; fails, showing LOG, when SCRIPT
# does. Skips the check where that cannot be made.
in_scratch_root() {
  local log=$1 script=$2 propagation=private
  if [ "$(id -u)" -ne 0 ]; then
    skip "needs root, for a mount namespace of its own"
    return 1
  fi
  if ! unshare --mount --propagation private true 2>/dev/null; then
    # In a chroot, / is no mount point, so its propagation cannot be set; it
    # need not be where no mount is shared, as none can reach another
    # namespace then.
    if grep -q ' shared:' /proc/self/mountinfo ||
      ! unshare --mount --propagation unchanged true 2>/dev/null; then
      skip "needs a mount namespace whose mounts stay in it"
      return 1
    fi
    propagation=unchanged
  fi
  local overlay
  overlay=$(mktemp -d -p "$work")
  export overlay
  unshare --mount --propagation "$propagation" bash -euo pipefail -c '
    mount -t tmpfs vantrel-check "$overlay"
    for dir in usr var; do
      mkdir "$overlay/$dir" "$overlay/$dir.work"
      mount -t overlay vantrel-check \
        -o "lowerdir=/$dir,upperdir=$overlay/$dir,workdir=$overlay/$dir.work" "/$dir"
    done
    '"$script" >"$log" 2>&1 || { cat "$log"; fail "the install into a scratch root failed"; }
}

# Each package installed alone for real (dpkg --install), the other absent,
# and run. The window's package runs the triggers of shared-mime-info and
# desktop-file-utils, whose databases then give the type of a .hex file and
# the program that opens it.
real_install() {
  local type package
  type=$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$mime_definition")
  cp samples/demo.hex "$work/installed.hex"
  export deb cli_deb type work version
  in_scratch_root "$work/install.log" '
    DEBIAN_FRONTEND=noninteractive dpkg --install "$deb" </dev/null
    if dpkg-query -W -f="\${Status}" vantrel-convert 2>/dev/null | grep -q "ok installed"; then
      echo "vantrel-convert is installed too" >&2; exit 1
    fi
    [ "$(/usr/bin/vantrel --version)" = "vantrel $version" ]
    [ -f "/usr/share/mime/${type}.xml" ] || { echo "no $type in the MIME database" >&2; exit 1; }
    grep -qxF "$type=vantrel.desktop;" /usr/share/applications/mimeinfo.cache ||
      { echo "the desktop database does not offer vantrel.desktop for $type" >&2; exit 1; }
    export HOME=$overlay XDG_CURRENT_DESKTOP=GNOME
    [ "$(xdg-mime query filetype "$work/installed.hex")" = "$type" ]
    [ "$(xdg-mime query default "$type")" = vantrel.desktop ]
  ' || return 0
  grep -E '^(Setting up|Processing triggers for) ' "$work/install.log"
  for package in shared-mime-info desktop-file-utils; do
    grep -q "^Processing triggers for $package " "$work/install.log" ||
      fail "installing ran no trigger of $package"
  done
  in_scratch_root "$work/install-cli.log" '
    DEBIAN_FRONTEND=noninteractive dpkg --install "$cli_deb" </dev/null
    [ ! -e /usr/bin/vantrel ] || { echo "/usr/bin/vantrel is installed too" >&2; exit 1; }
    cd "$overlay"
    cp "$work/installed.hex" demo.hex
    vantrel-convert demo.hex
    cmp "$work/expected.TXT" demo.TXT
    [ -f /usr/share/man/man1/vantrel-convert.1.gz ]
  ' || return 0
  grep -E '^(Setting up|Processing triggers for) ' "$work/install-cli.log"
  echo "check-package: the installed vantrel-convert wrote the sample's lines"
}

# The window, started as the desktop entry says on a virtual X display: a
# window of the class that StartupWMClass names must appear. The line without
# its field code (%f, the file that "Open With" passes), as a desktop starts
# it from its menu.
window_on_x() {
  local exec_line wm_class
  exec_line=$(entry_value Exec)
  exec_line=${exec_line// %[fFuU]/}
  wm_class=$(entry_value StartupWMClass)
  export root exec_line wm_class
  xvfb-run -a ${VANTREL_X_DISPLAY:+-n "$VANTREL_X_DISPLAY"} \
    -s '-screen 0 1024x768x24 -nolisten tcp' bash -euo pipefail -c '
    PATH="$root/usr/bin:$PATH" QT_QPA_PLATFORM=xcb $exec_line &
    pid=$!
    trap "kill $pid 2>/dev/null || true" EXIT
    window=$(timeout 20 xdotool search --sync --onlyvisible --class "^$wm_class\$" |
               head -n 1 || true)
    [ -n "$window" ] || { echo "check-package: no window of class $wm_class" >&2; exit 1; }
    xprop -id "$window" WM_CLASS
    xprop -id "$window" WM_CLASS | grep -qF ", \"$wm_class\"" ||
      { echo "check-package: the window class is not $wm_class" >&2; exit 1; }
  '
}

check "Depends" depends
check "lintian" lintian_check
check "the package's files" files
check "the licence" licence
check "desktop entry and metainfo validators" validators
check "the entry's title and icon" title_and_icon
check "the manual pages name every option" manual_pages
check "the packaged converter on the sample" converter
check "the MIME type and the database triggers" mime_and_triggers
check "Open With: xdg-mime" open_with
check "each package installed alone, and run" real_install
check "the window from its desktop entry on X" window_on_x
echo "check-package: $cli_deb and $deb passed $checks_passed checks"
