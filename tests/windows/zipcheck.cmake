# cmake -DZIP=… -DMSI=… -DVERSION=… -P zipcheck.cmake: the portable zip holds one folder, named after the
# version, with the program, its licence and its read-me, and nothing else; the two text files
# end every line in CR LF, as Notepad needs them before Windows 10 1809.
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

set(unpacked ${CMAKE_CURRENT_BINARY_DIR}/zipcheck)
file(REMOVE_RECURSE ${unpacked})
file(MAKE_DIRECTORY ${unpacked})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ZIP} WORKING_DIRECTORY ${unpacked}
                COMMAND_ERROR_IS_FATAL ANY)
foreach(text LICENSE.txt README.txt)
    file(READ ${unpacked}/${folder}/${text} bytes HEX)
    string(REGEX REPLACE "(..)" "\\1 " bytes "${bytes}")
    string(REGEX MATCHALL "0a " lineFeeds "${bytes}")
    string(REGEX MATCHALL "0d 0a " lineEnds "${bytes}")
    list(LENGTH lineFeeds feeds)
    list(LENGTH lineEnds ends)
    if(feeds EQUAL 0 OR NOT feeds EQUAL ends)
        message(FATAL_ERROR "${text}: ${ends} of its ${feeds} line feeds follow a carriage return")
    endif()
endforeach()
message(STATUS "LICENSE.txt and README.txt end their lines in CR LF")
# The sizes a user downloads, as they are today: docs/windows.md points here rather than
# repeating figures that each build changes.
file(SIZE ${unpacked}/${folder}/orvinto.exe exe)
file(SIZE ${ZIP} zip)
set(sizes "orvinto.exe ${exe} bytes stripped, the zip ${zip} bytes")
if(MSI)
    file(SIZE ${MSI} msi)
    string(APPEND sizes ", the msi ${msi} bytes")
endif()
message(STATUS "${sizes}")
file(REMOVE_RECURSE ${unpacked})
