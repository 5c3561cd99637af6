# cmake -DZIP=… -DVERSION=… -P zipcheck.cmake: the portable zip holds one folder, named after the
# version, with the program, its licence and its read-me, and nothing else.
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${ZIP} OUTPUT_VARIABLE listed
                COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE "\n$" "" listed "${listed}")
string(REPLACE "\n" ";" listed "${listed}")
list(FILTER listed EXCLUDE REGEX "/$")  # folders
list(SORT listed)
set(folder orvinto-${VERSION}-windows-x64)
set(expected ${folder}/LICENSE.txt ${folder}/README.txt ${folder}/orvinto.exe)
if(NOT listed STREQUAL expected)
    message(FATAL_ERROR "the zip holds\n  ${listed}\ninstead of\n  ${expected}")
endif()
message(STATUS "the zip holds ${expected}")
