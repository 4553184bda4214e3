# SPDX-License-Identifier: MIT
# The Windows builds, for ./test's Windows stage and packaging/windows/make-zips.sh.
# Sourced; the packages of VANTREL_WINDOWS_BUILD_PACKAGES (scripts/packages.sh)
# must be installed.
#
#   vantrel_windows_flavour FLAVOUR   sets cpu and wine for win64 or win32;
#                                     fails for another name
#   vantrel_windows_build FLAVOUR BUILD_DIR JOBS [CMAKE_OPTION]...
#                                     cross-builds BUILD_DIR in Release with
#                                     warnings as errors
#   vantrel_windows_zip FLAVOUR BUILD_DIR
#                                     packs that build's zip and prints its path

vantrel_windows_flavour() {
  case $1 in
    win64) cpu=x86_64 wine=/usr/lib/wine/wine64 ;;
    win32) cpu=i686 wine=/usr/lib/wine/wine ;;  # from wine32, of the i386 architecture
    *)
      echo "error: no Windows flavour '$1' (win64 or win32)" >&2
      return 1
      ;;
  esac
}

vantrel_windows_build() {
  local flavour=$1 build=$2 jobs=$3 cpu wine
  shift 3
  vantrel_windows_flavour "$flavour"
  cmake -S . -B "$build" --toolchain "cmake/toolchains/mingw-w64-$cpu.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DVANTREL_WERROR=ON "$@"
  cmake --build "$build" -j"$jobs"
}

vantrel_windows_zip() {
  local flavour=$1 build=$2
  rm -f "$build"/vantrel-convert-*-"$flavour".zip
  (cd "$build" && cpack -G ZIP) >&2
  ls "$build"/vantrel-convert-*-"$flavour".zip
}
