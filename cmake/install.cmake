# Installation and the Debian package.
#
#   cmake --install build/release --prefix /usr/local
#   cpack --config build/release/CPackConfig.cmake      (a .deb for /usr)

# ---- the manual page and the bash completion, written by the program from its own commands ----
set(TN6200_DOCS_DIR ${CMAKE_BINARY_DIR}/docs)
add_custom_command(
  OUTPUT ${TN6200_DOCS_DIR}/tn6200.1 ${TN6200_DOCS_DIR}/tn6200.bash
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TN6200_DOCS_DIR}
  COMMAND ${CMAKE_COMMAND} -E env TN6200_HOME=${TN6200_DOCS_DIR}/home $<TARGET_FILE:tn6200> manpage
          --out ${TN6200_DOCS_DIR}/tn6200.1
  COMMAND ${CMAKE_COMMAND} -E env TN6200_HOME=${TN6200_DOCS_DIR}/home $<TARGET_FILE:tn6200> completion bash
          --out ${TN6200_DOCS_DIR}/tn6200.bash
  DEPENDS tn6200
  COMMENT "Writing the manual page and the bash completion of tn6200"
  VERBATIM)
add_custom_target(tn6200_docs ALL DEPENDS ${TN6200_DOCS_DIR}/tn6200.1 ${TN6200_DOCS_DIR}/tn6200.bash)

# ---- files ----
install(TARGETS tn6200 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS TN6200 EXPORT TN6200Targets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The C interface, and the transport class DADAred with its bases (a host may drive the serial
# line itself); nothing else of the library is part of what a host builds against.
install(FILES include/tn6200/tn6200.h include/tn6200/export.h include/tn6200/dadared.h
              include/tn6200/comm_port.h include/tn6200/async.h include/tn6200/diag_types.h
              include/tn6200/frame_log.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tn6200)

# pkg-config: paths relative to the .pc file's own folder.
file(RELATIVE_PATH TN6200_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(cmake/tn6200.pc.in ${CMAKE_BINARY_DIR}/tn6200.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/tn6200.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# CMake: find_package(TN6200) -> TN6200::TN6200.
include(CMakePackageConfigHelpers)
set(TN6200_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TN6200)
install(EXPORT TN6200Targets NAMESPACE TN6200:: DESTINATION ${TN6200_CMAKE_DIR})
configure_package_config_file(cmake/TN6200Config.cmake.in ${CMAKE_BINARY_DIR}/TN6200Config.cmake
                              INSTALL_DESTINATION ${TN6200_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/TN6200ConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/TN6200Config.cmake ${CMAKE_BINARY_DIR}/TN6200ConfigVersion.cmake
        DESTINATION ${TN6200_CMAKE_DIR})

install(FILES ${TN6200_DOCS_DIR}/tn6200.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TN6200_DOCS_DIR}/tn6200.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME tn6200)
# udev reads its rules from /usr/lib/udev/rules.d (and /etc/udev/rules.d for the user's own).
install(FILES dist/60-tn6200.rules DESTINATION lib/udev/rules.d)

# ---- the Debian package: everything above, for /usr ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tn6200)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "TN6200 service library maintainers <tn6200@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "service tool and library for the TN6200 CDMA handset")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The tn6200 command line talks to a TN6200 handset over its serial diagnostic\nport: PRL, ERI, NV items, the handset's file system and firmware jobs, with a\nvirtual handset to try them on. libTN6200.so is the library a host program\nloads (C interface in tn6200/tn6200.h, pkg-config tn6200, CMake TN6200).\nA udev rule keeps ModemManager off the handset's ports.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The dependencies are those of the programs and libraries in the package, as dpkg-shlibdeps
# finds them (libserialport0, libstdc++6, libc6, libgcc-s1).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/dist/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
