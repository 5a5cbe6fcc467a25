# SPDX-License-Identifier: GPL-3.0-or-later
# Shared build rules for every target of the project.

# Off for a plain build, so a packager's newer compiler cannot stop it over a
# new warning; every preset (and so CI) switches it on.
option(QUELDA_WERROR "Treat compiler warnings as errors" OFF)

set(QUELDA_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
if(QUELDA_WERROR)
  list(APPEND QUELDA_WARNINGS -Werror)
endif()

# Packages are built with Debian's flags (hardening included: fortify, stack
# protector, relro, bindnow), as dpkg-buildflags gives them.
option(QUELDA_DPKG_BUILDFLAGS "Compile and link with the flags of dpkg-buildflags" OFF)
if(QUELDA_DPKG_BUILDFLAGS)
  find_program(QUELDA_DPKG_BUILDFLAGS_PROGRAM dpkg-buildflags REQUIRED)
  foreach(pair CFLAGS:CMAKE_C_FLAGS CXXFLAGS:CMAKE_CXX_FLAGS CPPFLAGS:CMAKE_C_FLAGS CPPFLAGS:CMAKE_CXX_FLAGS
               LDFLAGS:CMAKE_EXE_LINKER_FLAGS LDFLAGS:CMAKE_SHARED_LINKER_FLAGS LDFLAGS:CMAKE_MODULE_LINKER_FLAGS)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 flag)
    list(GET pair 1 variable)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
      ${QUELDA_DPKG_BUILDFLAGS_PROGRAM} --get ${flag} OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
    string(APPEND ${variable} " ${value}")
  endforeach()
endif()

function(quelda_target_defaults target)
  target_compile_options(${target} PRIVATE ${QUELDA_WARNINGS})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
endfunction()

# A format plug-in: a loadable module named <Name>.so in the plug-in folder that
# exports CreateInstance and its version datum and nothing else.
function(quelda_add_plugin name)
  add_library(${name} MODULE ${ARGN})
  quelda_target_defaults(${name})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${QUELDA_PLUGIN_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  target_link_libraries(${name} PRIVATE quelda_framework)
  set_property(GLOBAL APPEND PROPERTY QUELDA_PLUGINS ${name})
endfunction()

# threaded_tests builds just the test programs the ThreadSanitizer preset runs
# (with the modules and tools each declares): those whose label matches
# "threaded" (the preset's filter is a regular expression) and every test of a
# folder labelled threaded, known only once the folder is read to its end.
function(quelda_add_threaded_test_target name)
  if(NOT TARGET threaded_tests)
    add_custom_target(threaded_tests)
  endif()
  add_dependencies(threaded_tests ${name})
endfunction()

function(quelda_collect_threaded_folder)
  get_property(labels DIRECTORY PROPERTY LABELS)
  if("threaded" IN_LIST labels)
    get_property(tests DIRECTORY PROPERTY QUELDA_TESTS)
    foreach(test ${tests})
      quelda_add_threaded_test_target(${test})
    endforeach()
  endif()
endfunction()

# A test executable of one subsystem, registered with CTest under its label.
function(quelda_add_test name label)
  add_executable(${name} ${ARGN})
  quelda_target_defaults(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE QUELDA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # Discovered tests take one label through PROPERTIES; "threaded" (the tests
  # ThreadSanitizer runs) goes on the whole folder.
  list(GET label 0 mainLabel)
  if("threaded" IN_LIST label)
    set_property(DIRECTORY APPEND PROPERTY LABELS threaded)
  endif()
  if(label MATCHES "threaded")
    quelda_add_threaded_test_target(${name})
  endif()
  get_property(seen DIRECTORY PROPERTY QUELDA_TESTS)
  if(NOT seen)
    cmake_language(DEFER CALL quelda_collect_threaded_folder)
  endif()
  set_property(DIRECTORY APPEND PROPERTY QUELDA_TESTS ${name})
  gtest_discover_tests(${name}
    PROPERTIES LABELS "${mainLabel}" ENVIRONMENT "QUELDA_BIN_DIR=${QUELDA_BIN_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()
