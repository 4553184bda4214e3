# SPDX-License-Identifier: MIT
# cmake -DPROGRAM=FILE -DOBJDUMP=TOOL -P links_no_qt.cmake
# Fails when FILE needs a Qt library, or when its dependencies cannot be read.
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed: ${status}")
endif()
string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${headers}")
list(TRANSFORM needed REPLACE "NEEDED +" "")
# A dynamic program needs the C++ run-time at least: an empty list means
# that the headers were not read.
if(NOT needed MATCHES "libstdc\\+\\+")
  message(FATAL_ERROR "no dependencies found in ${PROGRAM}: ${needed}")
endif()
message(STATUS "${PROGRAM} needs: ${needed}")
if(needed MATCHES "Qt")
  message(FATAL_ERROR "${PROGRAM} needs Qt: ${needed}")
endif()
