# These tests start the built program itself.
if(_name MATCHES "RunTest$")
  add_dependencies(${_exe} vumble)
endif()
