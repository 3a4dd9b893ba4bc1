# cmake -DQELFORM=<qelform> -DROOT=<source tree> -DWORK=<scratch folder> -P form_check.cmake
# Runs `qelform check` on every .qfm file of the tree: each is read into an instance of its root class
# as the program would read it, so an unknown class, property or value fails the test. Left out: build
# folders, .git, and the fixtures under tests/, whose root classes exist only inside their test
# programs (which read them). First it makes sure the check can fail.
set(_skip "^tests/")
include(${CMAKE_CURRENT_LIST_DIR}/tree_forms.cmake)
# The demonstration program's forms must be among them: they name the program's own form classes.
list(FILTER _all INCLUDE REGEX "^shell/main_form\\.qfm$")
if(NOT _all)
  message(FATAL_ERROR "shell/main_form.qfm not found under ${ROOT}")
endif()

# The check must be able to fail, each way with exit status 1 and the file and line named: a copy of
# a form file whose root names an unknown class, and one with an unknown property on its second line.
list(GET _forms 0 _first)
file(READ ${ROOT}/${_first} _text)
string(REGEX REPLACE "^([a-z]+ [A-Za-z0-9_]+: )[A-Za-z0-9_]+" "\\1TNoSuchFormClass" _bad_class "${_text}")
string(FIND "${_text}" "\n" _eol)
math(EXPR _eol "${_eol} + 1")
string(SUBSTRING "${_text}" 0 ${_eol} _head)
string(SUBSTRING "${_text}" ${_eol} -1 _tail)
set(_bad_prop "${_head}  NoSuchProperty = 1\n${_tail}")
set(_line_bad_class 1)
set(_line_bad_prop 2)
foreach(_case bad_class bad_prop)
  file(WRITE ${WORK}/${_case}.qfm "${_${_case}}")
  execute_process(COMMAND ${QELFORM} check ${WORK}/${_case}.qfm RESULT_VARIABLE _rc OUTPUT_VARIABLE _out
                  ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 1 OR NOT _out MATCHES "${_case}\\.qfm:${_line_${_case}}: ")
    message(FATAL_ERROR "qelform check on a copy of ${_first} (${_case}): exit ${_rc}, output: ${_out}${_err}")
  endif()
endforeach()

execute_process(COMMAND ${QELFORM} check ${_forms} WORKING_DIRECTORY ${ROOT} RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "qelform check failed on the form files above")
endif()
message(STATUS "${_count} form files read into their classes")
