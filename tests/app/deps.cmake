# The program run test starts the built program itself.
if(_name STREQUAL "ProgramRunTest")
  add_dependencies(${_exe} vumble)
endif()
