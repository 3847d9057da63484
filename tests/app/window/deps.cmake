# These tests start the built program itself.
if(_name STREQUAL "StayOnTopX11Test")
  add_dependencies(${_exe} vumble)
endif()
