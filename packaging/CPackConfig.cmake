# SPDX-License-Identifier: GPL-3.0-or-later
# `cpack -G DEB` in the build folder makes quelda-cli_<version>_<arch>.deb (the
# players without a window, the modules and every plug-in) and
# quelda_<version>_<arch>.deb (the window). Library dependencies come from
# dpkg-shlibdeps on the installed files; the libraries opened at run time are
# named by hand below. `cmake --preset package` builds with Debian's hardening
# flags for this.

set(CPACK_PACKAGE_NAME quelda)
set(CPACK_PACKAGE_VENDOR "Quelda developers")
set(CPACK_PACKAGE_CONTACT "${QUELDA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_COMPONENTS_ALL quelda-cli)
if(TARGET quelda)
  list(APPEND CPACK_COMPONENTS_ALL quelda)
endif()
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENT_QUELDA_DEPENDS quelda-cli)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_QUELDA_PACKAGE_NAME quelda)
set(CPACK_DEBIAN_QUELDA-CLI_PACKAGE_NAME quelda-cli)
# CPack indents the lines after the summary and marks the empty one.
set(CPACK_COMPONENT_QUELDA-CLI_DESCRIPTION "bit-perfect high-resolution audio player (command line)
Plays WAVE, AIFF, FLAC, ALAC, MP3, DSF and DSDIFF files, everything else
libavformat reads (AAC, Opus, Vorbis, WavPack, Monkey's Audio ...) and audio
CDs bit-perfect on USB converters through ALSA, with native DSD or DSD over
PCM, and joins tracks of one format without a gap.

This package holds the player without a window (quelda-play), the file
inspection tool (quelda-probe), the output engine and every format plug-in.
It needs no display.")
set(CPACK_COMPONENT_QUELDA_DESCRIPTION "bit-perfect high-resolution audio player (Qt window)
Plays WAVE, AIFF, FLAC, ALAC, MP3, DSF and DSDIFF files, everything else
libavformat reads (AAC, Opus, Vorbis, WavPack, Monkey's Audio ...) and audio
CDs bit-perfect on USB converters through ALSA, with native DSD or DSD over
PCM, and joins tracks of one format without a gap.

This package holds the player's window; the engine and the plug-ins come
with quelda-cli.")

# Scans every installed ELF file, the dlopen()ed modules included.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libavformat, libavcodec and libavutil are opened by soname on the first file
# that needs them, out of the scan's sight: name their runtime packages
# (lib<name><major>).
set(_opened "")
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  foreach(library avformat avcodec avutil)
    pkg_check_modules(QUELDA_PACKAGE_${library} QUIET lib${library})
    if(QUELDA_PACKAGE_${library}_VERSION MATCHES "^([0-9]+)")
      list(APPEND _opened "lib${library}${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()
list(JOIN _opened ", " CPACK_DEBIAN_QUELDA-CLI_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_QUELDA_PACKAGE_RECOMMENDS "dbus-user-session")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

# Stripped the way Debian strips (no .comment or .note left); CPack's own strip
# keeps them.
set(CPACK_STRIP_FILES OFF)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/cpack-strip.cmake)
# CPack adds ldconfig to the maintainer scripts for any shared object under
# /usr/lib; ours are private modules, so the scripts are taken out again.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/cpack-no-ldconfig.cmake)
include(CPack)
