# Runs one folder's install rules the way cmake --install does and writes the
# files they installed to MANIFEST, leaving the build's own manifest alone.
# Usage: DESTDIR=<stage> cmake -DINSTALL_SCRIPT=<dir>/cmake_install.cmake -DMANIFEST=<file> -P stage_install.cmake
include("${INSTALL_SCRIPT}")
list(JOIN CMAKE_INSTALL_MANIFEST_FILES "\n" listing)
file(WRITE "${MANIFEST}" "${listing}\n")
