# SPDX-License-Identifier: MIT
# What both mingw-w64 toolchain files share; they set VANTREL_MINGW_TRIPLET
# and VANTREL_WINE, the wine that runs the target's programs.
set(CMAKE_C_COMPILER ${VANTREL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VANTREL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VANTREL_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VANTREL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# 64-bit file offsets on 32-bit Windows too; wmain takes the UTF-16 command line.
add_compile_definitions(_FILE_OFFSET_BITS=64 UNICODE _UNICODE)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# The window needs Qt for Windows, which is not at hand; nor are the benchmarks.
set(VANTREL_GUI OFF CACHE BOOL "" FORCE)
set(VANTREL_BUILD_BENCHMARKS OFF CACHE BOOL "" FORCE)
# Test programs run under wine in a prefix of the build folder's own, which
# the target wine_prefix makes before any test runs, through wine-run.sh, which
# makes a run again that wine lost as it started.
include(${CMAKE_CURRENT_LIST_DIR}/../wine_environment.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../wine-run.sh
    ${VANTREL_WINE_LAUNCHER} env ${VANTREL_WINE_ENVIRONMENT} WINEPREFIX=${CMAKE_BINARY_DIR}/wine
    ${VANTREL_WINE})
