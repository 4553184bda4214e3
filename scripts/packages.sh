# Installs the Debian packages a step needs, when any is missing.
# Sourced by ./run and ./test; needs root or sudo only when something is missing.

# Packages for building the program and running its tests.
VANTREL_BUILD_PACKAGES=(
  cmake g++ make
  qt6-base-dev
  libgtest-dev googletest libbenchmark-dev
  time  # GNU time: peak memory in bench/throughput.py
)

vantrel_missing_packages() {
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      printf '%s\n' "$pkg"
    fi
  done
}

vantrel_ensure_packages() {
  local missing
  mapfile -t missing < <(vantrel_missing_packages "$@")
  [ "${#missing[@]}" -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo=(sudo)
    else
      echo "error: missing packages (${missing[*]}); run as root or install sudo" >&2
      return 1
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq </dev/null
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}
