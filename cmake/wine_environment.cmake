# SPDX-License-Identifier: MIT
# The environment of every wine run of a Windows build's programs, besides the
# prefix, which each build names (WINEPREFIX, never the user's ~/.wine): no
# debug output, no offer to install Mono or Gecko when a prefix is made, and a
# UTF-8 locale, in which wine reads the bytes of its command line as UTF-8
# whatever locale the caller has (none at all under env -i).
set(VANTREL_WINE_ENVIRONMENT WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= LC_ALL=C.UTF-8)

# vantrel_add_wine_prefix(TARGET WINE PREFIX): a target that makes and boots
# the prefix PREFIX with WINE (wineboot), then waits until the prefix's
# wineserver has written it and ended, so that no test run makes it.
function(vantrel_add_wine_prefix target wine prefix)
  get_filename_component(wine_folder ${wine} DIRECTORY)
  add_custom_target(${target}
    COMMAND env ${VANTREL_WINE_ENVIRONMENT} WINEPREFIX=${prefix} ${wine} wineboot --init
    COMMAND env WINEPREFIX=${prefix} ${wine_folder}/wineserver -w
    COMMENT "Booting the wine prefix ${prefix}"
    VERBATIM)
endfunction()
