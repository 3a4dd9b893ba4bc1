# cmake -DQELFORM=<qelform> -DPAGE=<guide page> [-DDRIFT=ON] -P usage_in_guide.cmake
# The guide page shows what qelform prints when started without arguments: the same text, as a fenced
# block of its own, and the usage exit status 2. With DRIFT the page is read without the usage's last
# line, so the check must fail.
foreach(_v QELFORM PAGE)
  if(NOT DEFINED ${_v})
    message(FATAL_ERROR "usage_in_guide.cmake: -D${_v}=... is missing")
  endif()
endforeach()
execute_process(COMMAND ${QELFORM} OUTPUT_VARIABLE _out ERROR_VARIABLE _usage RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 2 OR NOT _out STREQUAL "" OR NOT _usage MATCHES "^usage: ")
  message(FATAL_ERROR "qelform without arguments: exit status ${_rc}, output '${_out}', errors '${_usage}'")
endif()
file(READ ${PAGE} _page)
if(DRIFT)
  string(REGEX REPLACE "\n *qelform format FILE\n" "\n" _page "${_page}")
endif()
string(FIND "${_page}" "\n```\n${_usage}```\n" _at)
if(_at EQUAL -1)
  message(FATAL_ERROR "${PAGE} does not show the usage qelform prints:\n${_usage}")
endif()
message(STATUS "${PAGE} shows qelform's usage")
