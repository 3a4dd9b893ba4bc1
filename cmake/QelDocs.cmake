# The `docs` target: the reference, Doxygen over the headers every QEL library installs, into
# <build>/docs/reference (html/index.html). It fails on any Doxygen warning (see the warning settings
# in docs/reference/Doxyfile.in) and when a class declared in an installed header is missing from the
# reference (docs/reference/check_classes.cmake). Not part of the test command.
find_package(Doxygen QUIET)
if(NOT DOXYGEN_EXECUTABLE)
  return()
endif()
get_property(_qel_doc_libs GLOBAL PROPERTY QEL_PACKAGE_LIBRARIES)
set(_qel_doc_headers "")
foreach(_lib ${_qel_doc_libs})
  get_target_property(_h ${_lib} HEADER_SET)
  if(_h)
    list(APPEND _qel_doc_headers ${_h})
  endif()
endforeach()
list(SORT _qel_doc_headers)
set(QEL_DOCS_OUT ${CMAKE_BINARY_DIR}/docs/reference)
list(JOIN _qel_doc_headers " \\\n                         " QEL_DOCS_INPUT)
configure_file(${CMAKE_SOURCE_DIR}/docs/reference/Doxyfile.in ${CMAKE_BINARY_DIR}/docs/Doxyfile @ONLY)
list(JOIN _qel_doc_headers "\n" _qel_doc_list)
file(WRITE ${CMAKE_BINARY_DIR}/docs/headers.txt "${_qel_doc_list}\n")
add_custom_target(
  docs
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${QEL_DOCS_OUT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QEL_DOCS_OUT}
  COMMAND ${DOXYGEN_EXECUTABLE} ${CMAKE_BINARY_DIR}/docs/Doxyfile
  COMMAND ${CMAKE_COMMAND} -DHEADERS=${CMAKE_BINARY_DIR}/docs/headers.txt -DINDEX=${QEL_DOCS_OUT}/xml/index.xml -P
          ${CMAKE_SOURCE_DIR}/docs/reference/check_classes.cmake
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Reference (Doxygen) into ${QEL_DOCS_OUT}/html"
  VERBATIM)
