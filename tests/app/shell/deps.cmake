# The tray icon test holds keys down as the desktop reports them.
if(_name STREQUAL "TrayIconTest")
  find_package(Qt6 REQUIRED COMPONENTS Test)
  target_link_libraries(${_exe} PRIVATE Qt6::Test)
endif()
