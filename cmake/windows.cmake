# The Windows build (mingw-w64, presets "windows" and "windows32"): TN6200.dll with its import
# library, exporting the C interface under its plain names and the transport class, and the C
# host example as a Windows program. The platform layer is chosen by file: *_win.cpp here,
# *_posix.cpp on Linux; the files below serve only the Linux command line and are left out.
set(TN6200_LINUX_ONLY_SOURCES
  src/platform/port_holders.cpp   # holders of a tty from /proc
  src/platform/setup_check.cpp    # tn6200 doctor
  src/platform/udev_rule.cpp      # tn6200 udev-rule
  src/platform/usb_device.cpp     # sysfs
  src/platform/port_details.cpp   # tn6200 ports (sysfs, /dev/serial/by-id)
  src/ui/terminal_operator.cpp    # the command line's operators
  src/ui/record_operator.cpp)

# The library's version string and the NV editor's page.
configure_file(src/api/build_version.h.in ${CMAKE_BINARY_DIR}/generated/build_version.h @ONLY)
file(READ ${CMAKE_SOURCE_DIR}/web/nv_edit.html TN6200_EDITOR_PAGE)
configure_file(src/editor/nv_edit_page.h.in ${CMAKE_BINARY_DIR}/generated/nv_edit_page.h @ONLY)

# The NV editor's page reads its requests with the JSON header library (header only): the build
# machine's copy, seen through a folder of its own so that no other system header comes along.
find_path(TN6200_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include /usr/local/include NO_CMAKE_FIND_ROOT_PATH
          NO_DEFAULT_PATH)
if(NOT TN6200_JSON_INCLUDE)
  message(FATAL_ERROR "nlohmann/json.hpp not found (Debian: nlohmann-json3-dev)")
endif()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/thirdparty)
file(CREATE_LINK ${TN6200_JSON_INCLUDE}/nlohmann ${CMAKE_BINARY_DIR}/thirdparty/nlohmann SYMBOLIC)

# The resource tool runs at build time, so it is built for this machine, not for Windows.
set(TN6200_RESOURCE_TOOL ${CMAKE_BINARY_DIR}/host/tn6200_resource_tool)
if(NOT EXISTS ${TN6200_RESOURCE_TOOL} OR ${CMAKE_SOURCE_DIR}/tools/resource_tool.cpp IS_NEWER_THAN ${TN6200_RESOURCE_TOOL})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/host)
  execute_process(COMMAND c++ -std=c++20 -O1 -o ${TN6200_RESOURCE_TOOL} ${CMAKE_SOURCE_DIR}/tools/resource_tool.cpp
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the resource tool could not be built with this machine's c++")
  endif()
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/resource_tool.cpp)
include(resources/resources.cmake)

file(GLOB_RECURSE TN6200_WIN_SOURCES CONFIGURE_DEPENDS src/*.cpp)
list(FILTER TN6200_WIN_SOURCES EXCLUDE REGEX "_posix\\.cpp$")
foreach(f ${TN6200_LINUX_ONLY_SOURCES})
  list(REMOVE_ITEM TN6200_WIN_SOURCES ${CMAKE_SOURCE_DIR}/${f})
endforeach()

# GCC 12 misreads libstdc++'s own copies at -O3 as reading past an empty range (GCC bug 107852).
if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-stringop-overread)
endif()

# Everything the C and C++ run-time needs is linked in: the DLL asks Windows for system DLLs only.
set(TN6200_WIN_STATIC -static -static-libgcc -static-libstdc++)

add_library(TN6200 SHARED ${TN6200_WIN_SOURCES} ${TN6200_RESOURCE_SOURCE} ${CMAKE_SOURCE_DIR}/cmake/TN6200.def)
set_target_properties(TN6200 PROPERTIES PREFIX "" IMPORT_PREFIX "" IMPORT_SUFFIX ".lib")
target_include_directories(TN6200 PUBLIC $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include>
                                  PRIVATE src ${CMAKE_BINARY_DIR}/generated)
target_include_directories(TN6200 SYSTEM PRIVATE ${CMAKE_BINARY_DIR}/thirdparty)
target_compile_definitions(TN6200 PRIVATE TN6200_BUILDING_LIBRARY WIN32_LEAN_AND_MEAN NOMINMAX
                                          _WIN32_WINNT=0x0601)
# The export list for hosts built with other tools (lib /def:TN6200.def); symbols stripped.
target_link_options(TN6200 PRIVATE ${TN6200_WIN_STATIC} -Wl,--output-def,${CMAKE_BINARY_DIR}/TN6200.def
                    $<$<CONFIG:Release>:-s>)
target_link_libraries(TN6200 PRIVATE setupapi advapi32 comctl32 gdi32 user32 ws2_32 bcrypt shell32)

enable_language(C)

# The C host, the same source as on Linux.
add_executable(c_host examples/c_host/c_host.c)
target_link_libraries(c_host PRIVATE TN6200)
target_link_options(c_host PRIVATE -static-libgcc)

# The host the Wine test drives: every job it runs goes through the DLL's exports.
add_executable(wine_host tests/windows/wine_host.cpp)
target_link_libraries(wine_host PRIVATE TN6200)
target_link_options(wine_host PRIVATE ${TN6200_WIN_STATIC})

# The system's port list as the library takes it (SetupAPI and the serial map), for the Wine test.
add_executable(win_ports tests/windows/win_ports.cpp src/platform/port_list_win.cpp)
target_include_directories(win_ports PRIVATE src)
target_compile_definitions(win_ports PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
target_link_libraries(win_ports PRIVATE setupapi advapi32)
target_link_options(win_ports PRIVATE ${TN6200_WIN_STATIC})
