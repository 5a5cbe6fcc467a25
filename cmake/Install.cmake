# SPDX-License-Identifier: GPL-3.0-or-later
# Install layout: everything that finds its modules beside itself goes into one
# folder (lib/quelda, format plug-ins in lib/quelda/plugin), with links in bin/
# for the programs. Manual pages, desktop file, icons and the playlist MIME type
# go to share/.
#
# Two components, one Debian package each:
#   quelda-cli  the players without a window, the modules and every plug-in
#   quelda      the Qt window; needs quelda-cli
include(GNUInstallDirs)

# The Maintainer field: "Name <address>" of whoever builds the packages.
set(_maintainer "")
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set(_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
endif()
set(QUELDA_PACKAGE_MAINTAINER "${_maintainer}" CACHE STRING
  "Maintainer of the Debian packages, as Name <address> (defaults to DEBFULLNAME <DEBEMAIL>)")
if(QUELDA_PACKAGE_MAINTAINER STREQUAL "" AND QUELDA_DPKG_BUILDFLAGS)
  message(FATAL_ERROR "Packages need a maintainer: -DQUELDA_PACKAGE_MAINTAINER=\"Name <address>\"")
endif()

set(QUELDA_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/quelda)
if(CMAKE_INSTALL_LIBDIR MATCHES "^lib/")
  # Debian's multiarch libdir is for libraries, not for a program's private folder.
  set(QUELDA_INSTALL_DIR lib/quelda)
endif()

# A gzip'd copy made at build time: packages carry manual pages and the
# changelog compressed, without a time stamp inside.
function(quelda_gzip source gzipped)
  add_custom_command(OUTPUT ${gzipped} COMMAND gzip -9nc ${source} > ${gzipped} DEPENDS ${source} VERBATIM)
  set_property(GLOBAL APPEND PROPERTY QUELDA_GZIPPED ${gzipped})
endfunction()

# A program in lib/quelda with its link in bin/ and its manual page.
function(quelda_install_program program component)
  install(TARGETS ${program} RUNTIME DESTINATION ${QUELDA_INSTALL_DIR} COMPONENT ${component})
  # Relative links, so the tree can be staged anywhere (DESTDIR, a .deb).
  file(RELATIVE_PATH prefix /${CMAKE_INSTALL_BINDIR} /${QUELDA_INSTALL_DIR})
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(REMOVE \"\${link}\")
    file(CREATE_LINK \"${prefix}/${program}\" \"\${link}\" SYMBOLIC)
    message(STATUS \"Installing: \${link} -> ${prefix}/${program}\")"
    COMPONENT ${component})
  # Section 1, stamped with the project version.
  set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
  configure_file(${PROJECT_SOURCE_DIR}/doc/man/${program}.1.in ${page} @ONLY)
  quelda_gzip(${page} ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()

# The daemon joins the headless package when its target exists.
foreach(program quelda-play quelda-probe quelda-daemon)
  if(TARGET ${program})
    quelda_install_program(${program} quelda-cli)
  endif()
endforeach()
if(TARGET quelda)
  quelda_install_program(quelda quelda)
endif()

foreach(module OutputEngine DecoderHost)
  if(TARGET ${module})
    install(TARGETS ${module} LIBRARY DESTINATION ${QUELDA_INSTALL_DIR} COMPONENT quelda-cli)
  endif()
endforeach()
# Every plug-in quelda_add_plugin made, so a new format cannot be left behind.
get_property(QUELDA_PLUGINS GLOBAL PROPERTY QUELDA_PLUGINS)
foreach(plugin ${QUELDA_PLUGINS})
  install(TARGETS ${plugin} LIBRARY DESTINATION ${QUELDA_INSTALL_DIR}/plugin COMPONENT quelda-cli)
endforeach()

# Debian looks for the licence terms and the changelog at share/doc/<package>/.
# A build without a maintainer set still gets a changelog that parses; real
# packages come from the package preset, which insists on one.
set(QUELDA_CHANGELOG_MAINTAINER "${QUELDA_PACKAGE_MAINTAINER}")
if(QUELDA_CHANGELOG_MAINTAINER STREQUAL "")
  set(QUELDA_CHANGELOG_MAINTAINER "Unnamed builder <builder@quelda.invalid>")
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
quelda_gzip(${PROJECT_BINARY_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
foreach(component quelda-cli quelda)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${component} COMPONENT ${component})
endforeach()

# The daemon as a systemd user service, started on demand by its socket unit;
# written at install time, so ExecStart follows the prefix installed to.
if(TARGET quelda-daemon)
  foreach(unit quelda-daemon.service quelda-daemon.socket)
    install(CODE "
      set(QUELDA_DAEMON_PATH \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quelda-daemon\")
      set(unit \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/user/${unit}\")
      configure_file(\"${PROJECT_SOURCE_DIR}/packaging/${unit}.in\" \"\${unit}\" @ONLY)
      message(STATUS \"Installing: \${unit}\")"
      COMPONENT quelda-cli)
  endforeach()
endif()

if(TARGET quelda)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/quelda.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
    COMPONENT quelda)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/io.github.quelda.Quelda.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT quelda)
  foreach(size 16 22 24 32 48 64 128 256 512)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/quelda-${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME quelda.png COMPONENT quelda)
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/quelda.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT quelda)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/quelda-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
    RENAME quelda.xml COMPONENT quelda)
endif()

get_property(QUELDA_GZIPPED GLOBAL PROPERTY QUELDA_GZIPPED)
add_custom_target(quelda_package_docs ALL DEPENDS ${QUELDA_GZIPPED})

include(${PROJECT_SOURCE_DIR}/packaging/CPackConfig.cmake)
