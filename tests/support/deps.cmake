# The file-version test reads its own program's block (a neutral table first, a Korean one after it) and the
# kernel tests' sample; the mutex test meets a second process.
if(_name STREQUAL "FileVerInfoTest")
  vumble_add_version_block(${_exe}
    --file-version 1.32.0.0
    --table 0000 04B0 FileVersion=1.32.0.0 ProductName=VumbleDownloader
    --table 0412 04B0 "FileVersion=1.32.0.0 한국어" ProductName=VumbleDownloader)
  add_dependencies(${_exe} kernel_version_sample)
  target_compile_definitions(${_exe} PRIVATE VERSION_SAMPLE="$<TARGET_FILE:kernel_version_sample>")
elseif(_name STREQUAL "USynchroTest")
  add_dependencies(${_exe} kernel_test_helper)
  target_compile_definitions(${_exe} PRIVATE KERNEL_HELPER="$<TARGET_FILE:kernel_test_helper>")
endif()
