# SPDX-License-Identifier: GPL-3.0-or-later
# Adds every immediate subfolder that has a CMakeLists.txt, in name order, so a
# new plug-in, tool or test folder joins the build without editing its parent.
# FIRST names folders to add before the rest (shared pieces others link).
function(quelda_add_subdirectories)
  cmake_parse_arguments(ARG "" "" "FIRST" ${ARGN})
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${ARG_FIRST})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
  foreach(child ${children})
    if(child IN_LIST ARG_FIRST)
      continue()
    endif()
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
