# The Debian packages, one per install component (cmake/install.cmake):
#   libtn6200-1     libTN6200.so.1 in the multiarch folder, with its symbols, shlibs and ldconfig trigger
#   libtn6200-dev   what a host builds against
#   tn6200          the program (it holds the library's core itself), manual page, completion, udev rule
# Binaries are stripped; their debug information is not packaged. dpkg-shlibdeps finds the
# run-time dependencies of the library and of the program.
set(TN6200_CONTROL_DIR ${CMAKE_BINARY_DIR}/debian/control)
# CPack names each control file after the file it is given.
foreach(file libtn6200-1.symbols libtn6200-1.shlibs libtn6200-1.triggers tn6200.postinst tn6200.postrm)
  string(REGEX REPLACE "^(.*)\\.([a-z]+)$" "\\1/\\2" target ${file})
  configure_file(dist/debian/${file} ${TN6200_CONTROL_DIR}/${target} COPYONLY)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tn6200)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "TN6200 service library maintainers <tn6200@example.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL lib dev tool)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE tn6200)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_LIB_PACKAGE_NAME libtn6200-1)
set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
# Its Depends come from cmake/debian_depends.cmake, which cpack reads.
set(CPACK_DEBIAN_LIB_PACKAGE_SHLIBDEPS OFF)
file(GENERATE OUTPUT ${TN6200_CONTROL_DIR}/library CONTENT "$<TARGET_FILE:TN6200>")
set(CPACK_TN6200_CONTROL_DIR ${TN6200_CONTROL_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/debian_depends.cmake)
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${TN6200_CONTROL_DIR}/libtn6200-1/symbols
    ${TN6200_CONTROL_DIR}/libtn6200-1/shlibs ${TN6200_CONTROL_DIR}/libtn6200-1/triggers)
set(CPACK_DEBIAN_LIB_DESCRIPTION "service library for the TN6200 CDMA handset
libTN6200.so.1 talks to a TN6200 handset over its serial diagnostic port:
PRL, ERI, NV items, the handset's file system and the firmware jobs, each
as a plain C function, and the transport class DADAred for a host that
drives the line itself.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libtn6200-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libtn6200-1 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEV_DESCRIPTION "service library for the TN6200 CDMA handset - development files
The headers of libTN6200 (the C interface in tn6200/tn6200.h and the
transport class DADAred), the libTN6200.so link, the pkg-config file
tn6200.pc and the CMake package TN6200 (find_package(TN6200)).")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME tn6200)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOL_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_TOOL_PACKAGE_CONTROL_EXTRA ${TN6200_CONTROL_DIR}/tn6200/postinst ${TN6200_CONTROL_DIR}/tn6200/postrm)
set(CPACK_DEBIAN_TOOL_DESCRIPTION "service tool for the TN6200 CDMA handset
The tn6200 command line talks to a TN6200 handset over its serial
diagnostic port: PRL, ERI, NV items, the handset's file system and the
firmware jobs, with a virtual handset to try them on. Its udev rule keeps
ModemManager off the handset's ports and gives them to the user at the
seat.")

include(CPack)
