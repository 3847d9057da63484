# The version block that the version-info functions read: generated at build time into a source file whose
# data lands in the ELF section ".vsversion" of the program that links it.

if(NOT TARGET vumble_versiongen)
  add_executable(vumble_versiongen ${CMAKE_CURRENT_LIST_DIR}/VersionBlockGen.cpp)
  target_compile_features(vumble_versiongen PRIVATE cxx_std_20)
endif()

# vumble_add_version_block(<target> --file-version a.b.c.d [--product-version a.b.c.d]
#                          --table <lang> <codepage> Key=Value ... [--table ...])
function(vumble_add_version_block target)
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_block.cpp)
  add_custom_command(OUTPUT ${_out}
    COMMAND vumble_versiongen ${_out} ${ARGN}
    DEPENDS vumble_versiongen
    COMMENT "Version block of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${_out})
endfunction()

if(TARGET vumble)
  vumble_add_version_block(vumble
    --file-version ${PROJECT_VERSION}
    --table 0000 04B0
      FileVersion=${PROJECT_VERSION} ProductVersion=${PROJECT_VERSION}
      ProductName=VumbleDownloader FileDescription=VumbleDownloader
      OriginalFilename=vumble InternalName=vumble
    --table 0412 04B0
      FileVersion=${PROJECT_VERSION} ProductVersion=${PROJECT_VERSION}
      ProductName=VumbleDownloader FileDescription=VumbleDownloader
      OriginalFilename=vumble InternalName=vumble)
endif()
