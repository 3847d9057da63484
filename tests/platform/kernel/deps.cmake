# Programs the kernel tests read or start: a second process for the mutex and mapping tests (also an ELF
# file without a version block), and a program carrying a version block with three translations.
if(NOT TARGET kernel_test_helper)
  add_executable(kernel_test_helper ${CMAKE_CURRENT_LIST_DIR}/KernelHelper.cpp)
  target_link_libraries(kernel_test_helper PRIVATE vumble_platform_kernel)
  add_executable(kernel_version_sample ${CMAKE_CURRENT_LIST_DIR}/VersionSample.cpp)
  vumble_add_version_block(kernel_version_sample
    --file-version 2.5.7.11 --product-version 3.0.0.0
    --table 0000 04B0 FileVersion=2.5.7.11 FileDescription=Neutral ProductName=Sample
    --table 0412 04B0 "FileVersion=2.5.7.11 ko" "FileDescription=한국어 설명" ProductName=Sample
    --table 0412 03B5 "FileVersion=2.5.7.11 ko-949" "FileDescription=한국어 949" ProductName=Sample)
endif()
add_dependencies(${_exe} kernel_test_helper kernel_version_sample)
target_compile_definitions(${_exe} PRIVATE
  KERNEL_HELPER="$<TARGET_FILE:kernel_test_helper>"
  VERSION_SAMPLE="$<TARGET_FILE:kernel_version_sample>")
