# cmake -DQELFORM=<qelform> -DROOT=<source tree> -DWORK=<scratch folder> -P form_files.cmake
# Runs `qelform roundtrip` on every .qfm file of the tree (build folders and .git left out). First it
# makes sure the check can fail: a copy of a form file with one blank added must be reported.
include(${CMAKE_CURRENT_LIST_DIR}/tree_forms.cmake)

# Which checks this qelform has: when it offers --exact, the plain roundtrip compares what the file
# says (the writer's output reads back the same) and --exact compares the bytes with the writer's
# layout; an older qelform compares the bytes only.
execute_process(COMMAND ${QELFORM} OUTPUT_VARIABLE _usage ERROR_VARIABLE _usage RESULT_VARIABLE _rc)
if(_usage MATCHES "--exact")
  set(_exact --exact)
  set(_runs "roundtrip" "roundtrip --exact")
else()
  set(_exact "")
  set(_runs "roundtrip")
endif()

# The layout check itself must be able to fail: a copy of a form file with blanks at its line ends.
list(GET _forms 0 _first)
file(READ ${ROOT}/${_first} _text)
string(REGEX REPLACE "\n" " \n" _drifted "${_text}")
file(WRITE ${WORK}/drifted.qfm "${_drifted}")
execute_process(COMMAND ${QELFORM} roundtrip ${_exact} ${WORK}/drifted.qfm RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
if(_rc EQUAL 0)
  message(FATAL_ERROR "qelform roundtrip ${_exact} accepted a copy of ${_first} with blanks added at line ends")
endif()

foreach(_run IN LISTS _runs)
  separate_arguments(_args UNIX_COMMAND "${_run}")
  execute_process(COMMAND ${QELFORM} ${_args} ${_forms} WORKING_DIRECTORY ${ROOT} RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "qelform ${_run} failed on the form files above (qelform format FILE prints the writer's layout)")
  endif()
endforeach()
message(STATUS "${_count} form files round-trip")
