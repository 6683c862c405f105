# Holds app/pappl_fixes/exports.cmake, the program and docs/pappl-fixes.md
# together: every function the program defines again is listed, exported and
# has a row in the table, and no file of app/ outside app/pappl_fixes/ defines
# one. Run with -DSOURCE_DIR, -DPROGRAM, -DNM and -DOBJECTS (the program's
# object files, ;-separated).
cmake_minimum_required(VERSION 3.16)
include(${SOURCE_DIR}/app/pappl_fixes/exports.cmake)
set(failures "")

# The C functions (not C++, whose names are mangled) an object or program defines.
function(c_functions file dynamic out)
  set(flags --defined-only)
  if(dynamic)
    list(APPEND flags -D)
  endif()
  execute_process(COMMAND ${NM} ${flags} ${file} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${file}")
  endif()
  string(REGEX MATCHALL "[0-9a-f]+ T [A-Za-z_][A-Za-z0-9_]*" lines "${listing}")
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[0-9a-f]+ T " "" name "${line}")
    if(NOT name MATCHES "^_Z" AND NOT name MATCHES "^(main|_init|_fini|_start)$")
      list(APPEND names ${name})
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# Every exported name has a row in the table.
file(STRINGS ${SOURCE_DIR}/docs/pappl-fixes.md rows REGEX "^\\|")
foreach(symbol IN LISTS PAPPL_FIXES_EXPORTS)
  set(found FALSE)
  foreach(row IN LISTS rows)
    string(FIND "${row}" "`${symbol}`" at)
    if(at GREATER -1)
      set(found TRUE)
    endif()
  endforeach()
  if(NOT found)
    string(APPEND failures "  ${symbol} is exported but has no row in docs/pappl-fixes.md\n")
  endif()
endforeach()

# The program's dynamic symbol table holds exactly the listed C functions:
# one missing would leave PAPPL calling its own.
c_functions(${PROGRAM} TRUE exported)
foreach(symbol IN LISTS PAPPL_FIXES_EXPORTS)
  if(NOT symbol IN_LIST exported)
    string(APPEND failures "  ${symbol} is listed but the program does not export it\n")
  endif()
endforeach()
foreach(symbol IN LISTS exported)
  if(NOT symbol IN_LIST PAPPL_FIXES_EXPORTS)
    string(APPEND failures "  ${symbol} is exported by the program but not listed in exports.cmake\n")
  endif()
endforeach()

# Each object's C functions: listed, and in app/pappl_fixes/.
foreach(object IN LISTS OBJECTS)
  c_functions(${object} FALSE defined)
  get_filename_component(name ${object} NAME)
  foreach(symbol IN LISTS defined)
    if(NOT symbol IN_LIST PAPPL_FIXES_EXPORTS)
      string(APPEND failures "  ${name} defines ${symbol}, which exports.cmake does not list\n")
    endif()
    if(NOT object MATCHES "/pappl_fixes/")
      string(APPEND failures "  ${name} defines ${symbol} outside app/pappl_fixes/\n")
    endif()
  endforeach()
endforeach()

list(LENGTH PAPPL_FIXES_EXPORTS count)
if(failures)
  message(FATAL_ERROR "The fixes, their exports and their table disagree:\n${failures}")
endif()
message(STATUS "${count} functions defined again: each listed, exported, in the table and in app/pappl_fixes/")
