# Read by cpack before it builds the packages: the Depends of libtn6200-1, found by dpkg-shlibdeps
# from the library itself. (CPack's own dpkg-shlibdeps run would also give the package maintainer
# scripts that call ldconfig; it has an ldconfig trigger instead.)
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_DEBIAN_LIB_PACKAGE_DEPENDS)
  file(READ ${CPACK_TN6200_CONTROL_DIR}/library library)
  set(work ${CPACK_TN6200_CONTROL_DIR}/shlibdeps)
  file(MAKE_DIRECTORY ${work}/debian)
  file(WRITE ${work}/debian/control "Source: tn6200\n\nPackage: libtn6200-1\nArchitecture: any\n")
  execute_process(COMMAND dpkg-shlibdeps -O ${library}
                  WORKING_DIRECTORY ${work}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0 OR NOT out MATCHES "shlibs:Depends=([^\n]*)")
    message(FATAL_ERROR "dpkg-shlibdeps on ${library} failed: ${err}")
  endif()
  set(CPACK_DEBIAN_LIB_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
endif()
