# These tests start the built program itself.
if(_name STREQUAL "StayOnTopX11Test")
  add_dependencies(${_exe} vumble)
endif()
# The window test opens the help file that the build puts beside the program.
if(_name STREQUAL "MainWndTest")
  add_dependencies(${_exe} vumble_help)
endif()
