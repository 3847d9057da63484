# The dialog tests carry a version block, as the program does, so the version texts read a real one; the system
# information test reads what a program without one gives.
if(NOT _name STREQUAL "SysInfoTest")
  vumble_add_version_block(${_exe} --file-version 1.32.0.0 --table 0412 04B0 FileVersion=1.32.0.0)
endif()
