# VUMBLE_SANITIZE builds every target with the compiler's run-time checks, in a build folder of its own:
#   ON (or "address"): AddressSanitizer with leak detection, and UndefinedBehaviorSanitizer;
#   "thread": ThreadSanitizer.
# scripts/sanitize.sh builds and runs the suite so; a finding ends the process that made it with a failure.
set(VUMBLE_SANITIZE "" CACHE STRING "Run-time checks: ON/address (ASan, LSan, UBSan), thread (TSan), or empty")

string(TOLOWER "${VUMBLE_SANITIZE}" _sanitize)
if(_sanitize STREQUAL "" OR _sanitize MATCHES "^(off|no|false|0)$")
  set(VUMBLE_SANITIZE_FLAGS "")
elseif(_sanitize MATCHES "^(on|yes|true|1|address)$")
  set(VUMBLE_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined)
elseif(_sanitize STREQUAL "thread")
  set(VUMBLE_SANITIZE_FLAGS -fsanitize=thread)
else()
  message(FATAL_ERROR "VUMBLE_SANITIZE: ON, address, thread or empty, not '${VUMBLE_SANITIZE}'")
endif()

if(VUMBLE_SANITIZE_FLAGS)
  # Every target, so that each executable, the tests' helpers included, carries the run-time.
  add_compile_options(${VUMBLE_SANITIZE_FLAGS} -fno-omit-frame-pointer)
  add_link_options(${VUMBLE_SANITIZE_FLAGS})
endif()
