# SPDX-License-Identifier: GPL-3.0-or-later
# Install layout: everything that finds its modules beside itself goes into one
# folder (lib/quelda, format plug-ins in lib/quelda/plugin), with links in bin/
# for the programs. Manual pages, desktop file, icon and the playlist MIME type
# go to share/.
include(GNUInstallDirs)

set(QUELDA_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/quelda)
if(CMAKE_INSTALL_LIBDIR MATCHES "^lib/")
  # Debian's multiarch libdir is for libraries, not for a program's private folder.
  set(QUELDA_INSTALL_DIR lib/quelda)
endif()

set(QUELDA_INSTALLED_PROGRAMS "")
foreach(program quelda quelda-play quelda-probe quelda-daemon)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${QUELDA_INSTALL_DIR} COMPONENT quelda)
    list(APPEND QUELDA_INSTALLED_PROGRAMS ${program})
  endif()
endforeach()
foreach(module OutputEngine DecoderHost)
  if(TARGET ${module})
    install(TARGETS ${module} LIBRARY DESTINATION ${QUELDA_INSTALL_DIR} COMPONENT quelda)
  endif()
endforeach()
foreach(plugin WaveSource AiffSource AlacSource DsdiffSource DsfSource FlacSource Mp3Source)
  if(TARGET ${plugin})
    install(TARGETS ${plugin} LIBRARY DESTINATION ${QUELDA_INSTALL_DIR}/plugin COMPONENT quelda)
  endif()
endforeach()

# Relative links, so the tree can be staged anywhere (DESTDIR, a .deb).
file(RELATIVE_PATH QUELDA_LINK_PREFIX /${CMAKE_INSTALL_BINDIR} /${QUELDA_INSTALL_DIR})
foreach(program ${QUELDA_INSTALLED_PROGRAMS})
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(REMOVE \"\${link}\")
    file(CREATE_LINK \"${QUELDA_LINK_PREFIX}/${program}\" \"\${link}\" SYMBOLIC)
    message(STATUS \"Installing: \${link} -> ${QUELDA_LINK_PREFIX}/${program}\")"
    COMPONENT quelda)
endforeach()

# A manual page per installed program (section 1), stamped with the project version.
foreach(program ${QUELDA_INSTALLED_PROGRAMS})
  configure_file(${PROJECT_SOURCE_DIR}/doc/man/${program}.1.in ${PROJECT_BINARY_DIR}/man/${program}.1 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/man/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT quelda)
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
      COMPONENT quelda)
  endforeach()
endif()

# Debian looks for the licence terms at share/doc/<package>/copyright.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quelda COMPONENT quelda)

if(TARGET quelda)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/quelda.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
    COMPONENT quelda)
  install(FILES ${PROJECT_SOURCE_DIR}/src/ui/resources/png/quelda.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps COMPONENT quelda)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/quelda-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
    RENAME quelda.xml COMPONENT quelda)
endif()

include(${PROJECT_SOURCE_DIR}/packaging/CPackConfig.cmake)
