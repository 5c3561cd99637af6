# The Debian package, built by `cpack -G DEB` in the build tree (scripts/package).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvinto)
set(CPACK_PACKAGE_VENDOR "The Orvinto developers")
set(CPACK_PACKAGE_CONTACT "The Orvinto developers <orvinto@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find the serial port and baud rate of a vehicle scan tool")
# dpkg wants the long description in lines of at most 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Orvinto finds on which serial port, and at which baud rate, a vehicle"
    "diagnostic scan tool answers. It probes every serial port of the computer,"
    "first at 38400 baud and then at 9600 baud, and writes a verdict for each port"
    "into the log of its window."
    ""
    "Its manual page describes the serial port names it shows, the lock files it"
    "reads and the permission needed to open a port.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Everything installs as one component, which the package takes whole. Installing a component
# writes its own manifest, so packaging and the install tests leave the user's
# install_manifest.txt (from a plain `cmake --install`) alone.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME orvinto)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};orvinto;/")
set(CPACK_ORVINTO_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/strip.cmake)

# The full four-part version, not CPack's three-part default.
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads the SVG renderer for the window icon as a plugin, which dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libqt6svg6)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)
