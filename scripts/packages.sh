# SPDX-License-Identifier: MIT
# Installs the Debian packages a step needs, when any is missing.
# Sourced by ./run and ./test; needs root or sudo only when something is missing.

# Packages for building the program and running its tests.
VANTREL_BUILD_PACKAGES=(
  cmake g++ make
  qt6-base-dev
  qt6-wayland  # the window's platform plugin in a Wayland session
  weston  # tests/ui/wayland_test.cpp runs the window under a headless compositor
  xvfb xdotool  # tests/ui/x11_test.cpp runs the window on a virtual X display and finds it
  libgtest-dev googletest libbenchmark-dev
  # tests/convert/assembler_test.cpp assembles the converter's output with
  # nasm, and GNU as and objcopy, and the org mode's output with pasmo, whose
  # ORG lines may go back, too; a build with warnings as errors needs them all
  nasm binutils pasmo
  # tests/convert/preset_round_trip_test.cpp assembles every --assembler
  # preset's output with its assembler (and python3-intelhex reads the
  # images); a build with warnings as errors needs them all
  binutils-arm-none-eabi binutils-avr z80asm sdcc as31 avra gputils cc65 64tass acme dasm xa65
  python3-intelhex  # tests/realfiles/check-real-firmware.sh reads the firmware's image with it
  time  # GNU time: peak memory in bench/throughput.py
  srecord  # srec_cat, which bench/throughput.py times beside the conversion (objcopy too)
  fonts-liberation2  # Liberation Sans: the widths of the window's face, where that is missing
  clang-format  # scripts/check-format.sh, in ./test's main stage
  git  # which lists the files it checks
)

# Packages for scripts/screenshot.sh: a virtual X display, window managers
# for the frames (jwm, which honours a window's request for a close box only,
# and openbox, which gives every dialog a minimise and a maximise box), and
# the tools that drive the window and save a picture.
VANTREL_SCREENSHOT_PACKAGES=(
  xvfb xauth x11-utils xdotool imagemagick jwm openbox
)

# Packages for the packaging stage of ./test: the .deb with dependencies that
# dpkg-shlibdeps derives (it needs file), its checks (lintian,
# desktop-file-validate, appstreamcli), the MIME and desktop databases that
# "Open With" reads (shared-mime-info, desktop-file-utils) and the tools that
# ask them as a GNOME desktop does (xdg-mime, which runs gio), and a virtual X
# display on which the packaged window is started from its desktop entry.
VANTREL_PACKAGING_PACKAGES=(
  dpkg-dev file lintian desktop-file-utils appstream
  shared-mime-info xdg-utils libglib2.0-bin
  xvfb xauth xdotool x11-utils
)

# Packages for the fuzz stage of ./test: clang with libFuzzer and its
# sanitizer run-times.
VANTREL_FUZZ_PACKAGES=(
  clang libclang-rt-14-dev
)

# Packages for the Windows builds (packaging/windows/make-zips.sh and the
# Windows stage of ./test): the mingw-w64 cross compilers (posix threads, for
# std::mutex and std::thread) and their binutils; python3 makes the window's
# icon and glyph from their XPM pictures (win/pictures.py).
VANTREL_WINDOWS_BUILD_PACKAGES=(
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64
  binutils-mingw-w64-i686 python3
)
# And for the Windows stage's tests: GoogleTest's sources to build with them,
# and wine to run the programs; wine32, from the i386 architecture, runs the
# 32-bit ones (vantrel_ensure_i386_packages). The window runs on Xvfb with
# openbox as its window manager (without one wine waits 2 s at every closed
# window), and xauth for Xvfb; every wine run starts through util-linux's
# setarch (cmake/wine_environment.cmake tells why).
VANTREL_WINDOWS_PACKAGES=(
  googletest wine wine64 xvfb xauth openbox util-linux
)
VANTREL_WINDOWS_I386_PACKAGES=(
  wine32:i386
)

vantrel_missing_packages() {
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      printf '%s\n' "$pkg"
    fi
  done
}

# Sets the caller's array `sudo` to what runs a command as root: nothing for
# root, sudo where it is installed; else says which PACKAGEs are missing and
# fails.
vantrel_sudo() {
  if [ "$(id -u)" -eq 0 ]; then
    sudo=()
  elif command -v sudo >/dev/null 2>&1; then
    sudo=(sudo)
  else
    echo "error: missing packages ($*); run as root or install sudo" >&2
    return 1
  fi
}

vantrel_ensure_packages() {
  local missing
  mapfile -t missing < <(vantrel_missing_packages "$@")
  [ "${#missing[@]}" -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=()
  vantrel_sudo "${missing[@]}" || return 1
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq </dev/null
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}

# As vantrel_ensure_packages, for packages of the i386 architecture, which is
# added to dpkg first when it is missing.
vantrel_ensure_i386_packages() {
  local missing
  mapfile -t missing < <(vantrel_missing_packages "$@")
  [ "${#missing[@]}" -eq 0 ] && return 0
  local sudo=()
  vantrel_sudo "${missing[@]}" || return 1
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "Adding the i386 architecture to dpkg" >&2
    "${sudo[@]}" dpkg --add-architecture i386
  fi
  vantrel_ensure_packages "$@"
}
