# The Windows program, cross-compiled with MinGW-w64 (scripts/windows): the toolkit and the
# program on it in standard C++, the toolkit's Win32 room, the scenario runner, the packages, and
# the tests, which ctest runs under Wine (tools/wine-run). Nothing of Qt, of the Linux machine or
# of the terminal commands.
enable_language(RC)
set(CMAKE_AUTOMOC OFF)
add_compile_options(-Wall -Wextra -Wpedantic)
# Small, as a program that is downloaded and copied about: optimised for size rather than speed
# (its speed is Wine's and the ports'), and each function and datum in a section of its own, so
# that the linker keeps only those something reaches. Not LTO: GCC 12's linker plugin fails on
# this program at -Os.
add_compile_options($<$<NOT:$<CONFIG:Debug>>:-Os> -ffunction-sections -fdata-sections)
add_link_options(-Wl,--gc-sections)
if(ORVINTO_WERROR)
    add_compile_options(-Werror)
endif()

add_subdirectory(seams)
add_subdirectory(ports)
add_subdirectory(app)
add_subdirectory(win32)
add_subdirectory(tools)
add_subdirectory(tools/winexperiments)
add_subdirectory(packaging/windows)

enable_testing()
add_subdirectory(tests)
