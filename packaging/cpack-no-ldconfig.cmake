# SPDX-License-Identifier: GPL-3.0-or-later
# Run by CPack on each finished package: our shared objects are modules in a
# private folder, which ldconfig never reads, so the postinst/postrm that only
# call ldconfig are taken out and the package is built again.
foreach(_deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT _deb MATCHES "\\.deb$")
    continue()
  endif()
  set(_tree "${_deb}.tree")
  file(REMOVE_RECURSE "${_tree}")
  execute_process(COMMAND dpkg-deb -R "${_deb}" "${_tree}" COMMAND_ERROR_IS_FATAL ANY)
  set(_changed FALSE)
  foreach(_script postinst postrm)
    set(_path "${_tree}/DEBIAN/${_script}")
    if(EXISTS "${_path}")
      file(STRINGS "${_path}" _lines)
      list(FILTER _lines EXCLUDE REGEX "^(#!.*|set -e|if \\[ .*\\]; then|[ \t]*ldconfig|fi|[ \t]*)$")
      if(_lines STREQUAL "")
        file(REMOVE "${_path}")
        set(_changed TRUE)
      endif()
    endif()
  endforeach()
  if(_changed)
    execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b "${_tree}" "${_deb}" OUTPUT_QUIET
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE "${_tree}")
endforeach()
