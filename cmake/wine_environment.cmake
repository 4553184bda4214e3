# SPDX-License-Identifier: MIT
# The environment of every wine run of a Windows build's programs, besides the
# prefix, which each build names (WINEPREFIX, never the user's ~/.wine): no
# debug output; mscoree and mshtml disabled, so that making a prefix offers no
# Mono or Gecko installer, and winemenubuilder too, so that it writes no menu
# folders into the home folder; and a UTF-8 locale, in which wine reads the
# bytes of its command line as UTF-8 whatever locale the caller has (none at
# all under env -i).
set(VANTREL_WINE_ENVIRONMENT
  WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe= LC_ALL=C.UTF-8)

# Every wine run starts through VANTREL_WINE_LAUNCHER: setarch -R, which lays
# out the program's addresses without chance. Debian's wine has no preloader
# to keep its low addresses free, and the heap of its loaders (at 0x7d000000)
# starts at a random place above them; now and then it covers 0x7ffe0000,
# where wine must map the shared user data, and the run ends at once ("failed
# to map the shared user data: c0000018", hidden by WINEDEBUG), about one
# start in ten thousand. Without chance the heap starts just past the loader.
# Where the personality cannot be set (a seccomp filter may forbid it), wine
# runs as it is, and wine-run.sh makes again a test run that it lost.
execute_process(COMMAND setarch -R true RESULT_VARIABLE vantrel_setarch_result
  OUTPUT_QUIET ERROR_QUIET)
if(vantrel_setarch_result EQUAL 0)
  set(VANTREL_WINE_LAUNCHER setarch -R)
else()
  set(VANTREL_WINE_LAUNCHER "")
  message(STATUS "setarch -R cannot run here: wine's addresses stay laid out at random")
endif()

# vantrel_add_wine_prefix(WINE PREFIX): BUILD/wine.sh, which runs a program
# under WINE in PREFIX with that environment (wine.sh PROGRAM [ARGUMENT]...),
# and the target wine_prefix, which makes and boots PREFIX through it
# (wineboot) and waits until the prefix's wineserver has written it and
# ended, so that no test run makes it.
function(vantrel_add_wine_prefix wine prefix)
  set(launcher ${CMAKE_BINARY_DIR}/wine.sh)
  string(JOIN " " assignments ${VANTREL_WINE_ENVIRONMENT} "WINEPREFIX='${prefix}'")
  string(JOIN " " launcher_words ${VANTREL_WINE_LAUNCHER})
  file(CONFIGURE OUTPUT ${launcher} CONTENT
    "#!/bin/sh\n# Made by cmake/wine_environment.cmake.\n\
exec ${launcher_words} env ${assignments} '${wine}' \"$@\"\n"
    @ONLY)
  file(CHMOD ${launcher} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  get_filename_component(wine_folder ${wine} DIRECTORY)
  add_custom_target(wine_prefix
    COMMAND ${launcher} wineboot --init
    COMMAND env WINEPREFIX=${prefix} ${wine_folder}/wineserver -w
    COMMENT "Booting the wine prefix ${prefix}"
    VERBATIM)
endfunction()
