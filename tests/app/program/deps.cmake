# These tests start the built program itself.
if(_name MATCHES "^(ProgramRunTest|InstanceRunTest|NicoVideoRunTest|LogRunTest)$")
  add_dependencies(${_exe} vumble)
endif()
