# The library's embedded resources: files whose bytes are compiled into the library and that jobs
# copy to the handset (CDLCommon::PutResourceFile). Each resource is one line below:
#
#     tn6200_resource(<identifier> <type> <file>)
#
# The file is usually made by the build itself (a custom command whose OUTPUT is that file);
# tools/resource_tool.cpp then writes every resource into one generated source file of the
# library. A service centre may replace any of them without rebuilding: a line "<identifier>=<path>"
# in the [Resources] section of tn6200.ini makes the library send that file instead.

set(TN6200_RESOURCE_DIR ${CMAKE_BINARY_DIR}/resources)
file(MAKE_DIRECTORY ${TN6200_RESOURCE_DIR})
# A cross build names a resource tool built for the build machine in TN6200_RESOURCE_TOOL.
if(NOT TN6200_RESOURCE_TOOL)
  add_executable(tn6200_resource_tool tools/resource_tool.cpp)
  set(TN6200_RESOURCE_TOOL tn6200_resource_tool)
endif()
set(TN6200_RESOURCE_ARGS "")
set(TN6200_RESOURCE_FILES "")

function(tn6200_resource id type file)
  set(TN6200_RESOURCE_ARGS ${TN6200_RESOURCE_ARGS} ${id} ${type} ${file} PARENT_SCOPE)
  set(TN6200_RESOURCE_FILES ${TN6200_RESOURCE_FILES} ${file} PARENT_SCOPE)
endfunction()

# Deterministic placeholder bytes of a given size for material the project does not have.
function(tn6200_placeholder name size out)
  add_custom_command(OUTPUT ${out}
    COMMAND ${TN6200_RESOURCE_TOOL} placeholder ${name} ${size} ${out}
    DEPENDS ${TN6200_RESOURCE_TOOL}
    COMMENT "Placeholder resource ${name} (${size} bytes)"
    VERBATIM)
endfunction()

# The Brew device certificate template and private key of the carrier: placeholders of the real
# files' sizes (the real ones come from the carrier, through [Resources]).
tn6200_placeholder(devcerttemplate.dat 3980 ${TN6200_RESOURCE_DIR}/modrc_1186.dat)
tn6200_placeholder(priv.dat 129 ${TN6200_RESOURCE_DIR}/modrc_1187.dat)

tn6200_resource(1186 MODRC ${TN6200_RESOURCE_DIR}/modrc_1186.dat)
tn6200_resource(1187 MODRC ${TN6200_RESOURCE_DIR}/modrc_1187.dat)

# The board download's 1 kHz test tone, made by scripts/make-test-tone.sh and kept in the tree.
tn6200_resource(1202 MP3 ${CMAKE_SOURCE_DIR}/resources/tone/1kHz_0dB_LR_128k.mp3)

set(TN6200_RESOURCE_SOURCE ${CMAKE_BINARY_DIR}/generated/embedded_resources.cpp)
add_custom_command(OUTPUT ${TN6200_RESOURCE_SOURCE}
  COMMAND ${TN6200_RESOURCE_TOOL} embed ${TN6200_RESOURCE_SOURCE} ${TN6200_RESOURCE_ARGS}
  DEPENDS ${TN6200_RESOURCE_TOOL} ${TN6200_RESOURCE_FILES}
  COMMENT "Embedding the library's resources"
  VERBATIM)
