# Every class or struct declared at namespace level in an installed header (a line starting with
# "class Name" or "struct Name" that is a definition, not a forward declaration) has its page in the
# reference: its name is in Doxygen's XML index.
#   cmake -DHEADERS=<list file> -DINDEX=<xml/index.xml> -P check_classes.cmake
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${HEADERS} _headers)
file(READ ${INDEX} _index)
set(_missing "")
set(_count 0)
foreach(_h ${_headers})
  file(STRINGS ${_h} _decls REGEX "^(class|struct) [A-Za-z_][A-Za-z0-9_]*( final)?( *:[^;]*)? *\\{?$")
  foreach(_d ${_decls})
    string(REGEX REPLACE "^(class|struct) ([A-Za-z_][A-Za-z0-9_]*).*" "\\2" _name "${_d}")
    math(EXPR _count "${_count} + 1")
    # In any namespace (qel, qel::detail, qel::desktop, ...).
    string(REGEX MATCH "<name>([A-Za-z0-9_]+::)*${_name}</name>" _found "${_index}")
    if(NOT _found)
      list(APPEND _missing "${_name} (${_h})")
    endif()
  endforeach()
endforeach()
if(_missing)
  list(LENGTH _missing _n)
  list(JOIN _missing "\n  " _msg)
  message(FATAL_ERROR "${_n} of ${_count} classes are missing from the reference:\n  ${_msg}")
endif()
message(STATUS "All ${_count} classes of the installed headers are in the reference")
