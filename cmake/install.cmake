# Installation, in three parts as the Debian packages split it (cmake/debian.cmake):
#   lib   libTN6200.so.1 (libtn6200-1)
#   dev   headers, the libTN6200.so link, pkg-config and CMake files (libtn6200-dev)
#   tool  the program, its manual page and bash completion, the udev rule (tn6200)
#
#   cmake --install build/release --prefix /usr/local
#   (cd build/release && cpack)              the three .deb files for /usr

# Debian keeps libraries in the multiarch folder (lib/x86_64-linux-gnu), under /usr/local too.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_LIBRARY_ARCHITECTURE AND CMAKE_INSTALL_LIBDIR STREQUAL "lib")
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
endif()

# ---- the manual page and the bash completion, written by the program from its own commands ----
set(TN6200_DOCS_DIR ${CMAKE_BINARY_DIR}/docs)
find_program(TN6200_GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${TN6200_DOCS_DIR}/tn6200.1 ${TN6200_DOCS_DIR}/tn6200.1.gz ${TN6200_DOCS_DIR}/tn6200.bash
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TN6200_DOCS_DIR}
  COMMAND ${CMAKE_COMMAND} -E env TN6200_HOME=${TN6200_DOCS_DIR}/home $<TARGET_FILE:tn6200> manpage
          --out ${TN6200_DOCS_DIR}/tn6200.1
  COMMAND ${TN6200_GZIP} -9nkf ${TN6200_DOCS_DIR}/tn6200.1
  COMMAND ${CMAKE_COMMAND} -E env TN6200_HOME=${TN6200_DOCS_DIR}/home $<TARGET_FILE:tn6200> completion bash
          --out ${TN6200_DOCS_DIR}/tn6200.bash
  DEPENDS tn6200
  COMMENT "Writing the manual page and the bash completion of tn6200"
  VERBATIM)
# The packages' change log, compressed as Debian keeps it (no name or time in the gzip header).
set(TN6200_DEBIAN_DIR ${CMAKE_BINARY_DIR}/debian)
add_custom_command(
  OUTPUT ${TN6200_DEBIAN_DIR}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TN6200_DEBIAN_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/dist/debian/changelog ${TN6200_DEBIAN_DIR}/changelog
  COMMAND ${TN6200_GZIP} -9nf ${TN6200_DEBIAN_DIR}/changelog
  DEPENDS ${CMAKE_SOURCE_DIR}/dist/debian/changelog
  VERBATIM)
add_custom_target(tn6200_docs ALL DEPENDS ${TN6200_DOCS_DIR}/tn6200.1.gz ${TN6200_DOCS_DIR}/tn6200.bash
                                          ${TN6200_DEBIAN_DIR}/changelog.gz)

# What the shared library exports, and nothing more (the symbols file lists it).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  target_link_options(TN6200 PRIVATE "LINKER:--version-script=${CMAKE_CURRENT_LIST_DIR}/libTN6200.map")
  set_property(TARGET TN6200 APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/libTN6200.map)
endif()

# ---- files ----
install(TARGETS tn6200 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
install(TARGETS TN6200 EXPORT TN6200Targets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib NAMELINK_COMPONENT dev
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The C interface, and the transport class DADAred with its bases (a host may drive the serial
# line itself); nothing else of the library is part of what a host builds against.
install(FILES include/tn6200/tn6200.h include/tn6200/export.h include/tn6200/dadared.h
              include/tn6200/comm_port.h include/tn6200/async.h include/tn6200/diag_types.h
              include/tn6200/frame_log.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tn6200 COMPONENT dev)

# pkg-config: paths relative to the .pc file's own folder.
file(RELATIVE_PATH TN6200_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(cmake/tn6200.pc.in ${CMAKE_BINARY_DIR}/tn6200.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/tn6200.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# CMake: find_package(TN6200) -> TN6200::TN6200.
include(CMakePackageConfigHelpers)
set(TN6200_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TN6200)
install(EXPORT TN6200Targets NAMESPACE TN6200:: DESTINATION ${TN6200_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(cmake/TN6200Config.cmake.in ${CMAKE_BINARY_DIR}/TN6200Config.cmake
                              INSTALL_DESTINATION ${TN6200_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/TN6200ConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/TN6200Config.cmake ${CMAKE_BINARY_DIR}/TN6200ConfigVersion.cmake
        DESTINATION ${TN6200_CMAKE_DIR} COMPONENT dev)

install(FILES ${TN6200_DOCS_DIR}/tn6200.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
install(FILES ${TN6200_DOCS_DIR}/tn6200.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME tn6200 COMPONENT tool)
# udev reads its rules from /usr/lib/udev/rules.d (and /etc/udev/rules.d for the user's own).
install(FILES dist/60-tn6200.rules DESTINATION lib/udev/rules.d COMPONENT tool)

# Each package's licence and change log.
foreach(part lib:libtn6200-1 dev:libtn6200-dev tool:tn6200)
  string(REPLACE ":" ";" part ${part})
  list(GET part 0 component)
  list(GET part 1 package)
  install(FILES dist/debian/copyright ${TN6200_DEBIAN_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()

include(cmake/debian.cmake)
