# Removes what cmake --install put in place, as listed in its manifest.
# Usage: cmake -DMANIFEST=install_manifest.txt -DPPD_DIR=<PPD folder> -P uninstall.cmake
# DESTDIR in the environment is honoured as at install time: the manifest
# lists the paths without it, so it goes in front of each.

if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "No install manifest at ${MANIFEST}: nothing was installed from this build")
endif()

file(STRINGS "${MANIFEST}" installed)
foreach(listed ${installed})
  set(path "$ENV{DESTDIR}${listed}")
  if(IS_SYMLINK "${path}" OR EXISTS "${path}")
    message(STATUS "Removing ${path}")
    file(REMOVE "${path}")
  else()
    message(STATUS "Already gone: ${path}")
  endif()
endforeach()

# The install made the PPD folder; take it away again unless something else
# was put into it since.
if(PPD_DIR)
  set(dir "$ENV{DESTDIR}${PPD_DIR}")
  if(IS_DIRECTORY "${dir}")
    file(GLOB left "${dir}/*")
    if(NOT left)
      message(STATUS "Removing ${dir}")
      file(REMOVE_RECURSE "${dir}")
    endif()
  endif()
endif()
