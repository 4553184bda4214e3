#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Windows zips, and nothing else of ./test: each flavour
# cross-built in Release with warnings as errors (no tests, so neither
# GoogleTest nor wine is needed) and packed by CPack into
# build/zip-FLAVOUR/vantrel-convert-VERSION-FLAVOUR.zip. Installs the cross
# compilers when they are missing (scripts/packages.sh). Prints each zip's
# path and listing.
#
#   packaging/windows/make-zips.sh [FLAVOUR]...   (win64, win32; default both)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
source scripts/packages.sh
source scripts/windows.sh
flavours=("$@")
if [ "${#flavours[@]}" -eq 0 ]; then flavours=(win64 win32); fi
for flavour in "${flavours[@]}"; do
  vantrel_windows_flavour "$flavour" || exit 2
done
vantrel_ensure_packages cmake make "${VANTREL_WINDOWS_BUILD_PACKAGES[@]}"
for flavour in "${flavours[@]}"; do
  vantrel_windows_build "$flavour" "build/zip-$flavour" "$(nproc)" -DBUILD_TESTING=OFF
  zip=$(vantrel_windows_zip "$flavour" "build/zip-$flavour")
  printf '%s:\n' "$zip"
  cmake -E tar tvf "$zip"
done
