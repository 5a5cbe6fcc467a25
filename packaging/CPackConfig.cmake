# SPDX-License-Identifier: GPL-3.0-or-later
# `cpack -G DEB` in the build folder makes quelda_<version>_<arch>.deb; the
# library dependencies come from dpkg-shlibdeps on the installed files.
set(CPACK_PACKAGE_NAME quelda)
set(CPACK_PACKAGE_VENDOR "Quelda developers")
set(CPACK_PACKAGE_CONTACT "Quelda developers <quelda@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Bit-perfect high-resolution audio player")
set(CPACK_PACKAGE_DESCRIPTION "Plays WAVE, AIFF, MP3, ALAC, FLAC, DSF and DSDIFF files and audio CDs
 bit-perfect on USB converters through ALSA, with native DSD or DoP.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL quelda)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# Scans every installed ELF file, the dlopen()ed modules included.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The ALAC plug-in opens libavcodec itself on first use, out of the scan's
# sight: name its runtime package (libavcodec<major>, which brings libavutil).
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(QUELDA_PACKAGE_AVCODEC QUIET libavcodec)
  if(QUELDA_PACKAGE_AVCODEC_VERSION MATCHES "^([0-9]+)")
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libavcodec${CMAKE_MATCH_1}")
  endif()
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "dbus-user-session")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
