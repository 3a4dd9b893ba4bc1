include(GNUInstallDirs)

# qel_library(<target> [DEPS lib...])
# One library per folder: every .cpp of the current source folder (not its sub-folders). The library
# is static, or shared when BUILD_SHARED_LIBS is on. It joins the installed package by itself: its
# headers go to include/qel/<folder>/, the library to the GNU library folder, and the CMake package
# gets QEL::<name> (the target name without "qel_"), which links it whole, plus QEL::qel for all.
function(qel_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB _hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${target} ${_srcs})
  # No per-library export define: shared and static objects stay alike (and share the compiler cache).
  set_target_properties(${target} PROPERTIES DEFINE_SYMBOL "")
  target_sources(${target} PUBLIC FILE_SET HEADERS BASE_DIRS ${CMAKE_SOURCE_DIR} FILES ${_hdrs})
  target_compile_features(${target} PUBLIC cxx_std_20)
  _qel_link(${target} PUBLIC ${ARG_DEPS})
  _qel_package_library(${target})
endfunction()

# QEL's own libraries are linked whole: classes register themselves with the class registry at
# program start, and that code must not be dropped because nothing calls it by name. Installed
# libraries keep the rule with their package names (QEL::qel_...). A library file given by its full
# path (find_library) is linked by name once installed, so that the package does not carry the build
# machine's paths.
function(_qel_link target scope)
  foreach(dep ${ARGN})
    set(_type "")
    if(TARGET ${dep})
      get_target_property(_type ${dep} TYPE)
    endif()
    if(dep MATCHES "^qel_" AND NOT _type STREQUAL "INTERFACE_LIBRARY")
      target_link_libraries(${target} ${scope} "$<BUILD_INTERFACE:$<LINK_LIBRARY:WHOLE_ARCHIVE,${dep}>>"
                                               "$<INSTALL_INTERFACE:$<LINK_LIBRARY:WHOLE_ARCHIVE,QEL::${dep}>>")
    elseif(IS_ABSOLUTE "${dep}" AND dep MATCHES "/lib([^/]+)\\.(so|a)(\\.[0-9.]*)?$")
      target_link_libraries(${target} ${scope} "$<BUILD_INTERFACE:${dep}>" "$<INSTALL_INTERFACE:${CMAKE_MATCH_1}>")
    else()
      target_link_libraries(${target} ${scope} ${dep})
    endif()
  endforeach()
endfunction()

# qel_executable(<target> SOURCES ... [DEPS lib...])
function(qel_executable target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  _qel_link(${target} PRIVATE ${ARG_DEPS})
endfunction()

# qel_test(<target> [LABELS l...] [DEPS lib...] [EXCLUDE file...])
# One test binary per folder of tests/: every .cpp of the current folder but the EXCLUDE ones.
function(qel_test target)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS;EXCLUDE" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(_x ${ARG_EXCLUDE})
    list(REMOVE_ITEM _srcs ${CMAKE_CURRENT_SOURCE_DIR}/${_x})
  endforeach()
  add_executable(${target} ${_srcs})
  _qel_link(${target} PRIVATE ${ARG_DEPS})
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  _qel_test_compile_options(${target})
  add_test(NAME ${target} COMMAND ${target})
  set_tests_properties(${target} PROPERTIES WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} TIMEOUT 1200)
  if(ARG_LABELS)
    set_tests_properties(${target} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# Debug test programs are compiled without optimisation: a sanitized test file spends most of its
# compile time optimising test bodies made of assertion macros (about 2.5 times as long at -O1 as at
# -O0), while the pixel and data work they drive runs in the libraries, which keep their -O1.
function(_qel_test_compile_options target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O0>)
endfunction()
