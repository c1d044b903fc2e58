# cmake -DOBJDUMP=<objdump> -DMODULE=<file> -P CheckExports.cmake
# Fails unless the module exports exactly the four COM server entry points, by their
# undecorated names and by nothing else (no ordinal-only entries).
set(expected DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer)

execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${MODULE} failed: ${status}")
endif()

string(FIND "${dump}" "[Ordinal/Name Pointer] Table\n" start)
if(start LESS 0)
    message(FATAL_ERROR "${MODULE} has no export names")
endif()
string(SUBSTRING "${dump}" ${start} -1 table)
string(FIND "${table}" "\n\n" end)
string(SUBSTRING "${table}" 0 ${end} table)
string(REGEX MATCHALL "\t\\[ *[0-9]+\\] [^\n]+" lines "${table}")
set(names)
foreach(line IN LISTS lines)
    string(REGEX REPLACE "^\t\\[ *[0-9]+\\] " "" name "${line}")
    list(APPEND names "${name}")
endforeach()
list(SORT names)

string(REGEX MATCH "\tExport Address Table[ \t]+([0-9a-fA-F]+)" entries "${dump}")
math(EXPR entries "0x${CMAKE_MATCH_1}")
list(LENGTH expected count)

if(NOT names STREQUAL expected OR NOT entries EQUAL count)
    message(FATAL_ERROR "${MODULE} exports ${entries} entries named [${names}], expected [${expected}]")
endif()
message(STATUS "${MODULE} exports exactly: ${names}")
