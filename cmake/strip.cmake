# Run by CPack on the staged files: strips the program and its window's module as Debian's own
# packaging does, with the symbols and the compiler's .comment section, and keeps their notes, the
# version note among them.
set(staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
file(GLOB_RECURSE programs "${staged}/bin/*" "${staged}/lib/*.so")
if(NOT programs)
    message(FATAL_ERROR "no program staged in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
execute_process(
    COMMAND ${CPACK_ORVINTO_STRIP} --remove-section=.comment --strip-unneeded ${programs}
    COMMAND_ERROR_IS_FATAL ANY)
