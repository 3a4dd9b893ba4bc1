# Included by the form-file checks (cmake -P scripts): makes sure QELFORM, ROOT and WORK are given and
# gathers the tree's .qfm files, relative to ROOT: all of them in _all, and sorted into _forms (build folders and .git left
# out, and the folders matching _skip when the includer sets it). Stops when none is found.
get_filename_component(_script "${CMAKE_SCRIPT_MODE_FILE}" NAME)
foreach(_v QELFORM ROOT WORK)
  if(NOT DEFINED ${_v})
    message(FATAL_ERROR "${_script}: -D${_v}=... is missing")
  endif()
endforeach()

file(GLOB_RECURSE _all RELATIVE ${ROOT} ${ROOT}/*.qfm)
set(_forms "")
foreach(_f ${_all})
  if(NOT _f MATCHES "^(build[^/]*|\\.git)/" AND NOT (_skip AND _f MATCHES "${_skip}"))
    list(APPEND _forms ${_f})
  endif()
endforeach()
list(SORT _forms)
list(LENGTH _forms _count)
if(_count EQUAL 0)
  message(FATAL_ERROR "no form files found under ${ROOT}")
endif()
