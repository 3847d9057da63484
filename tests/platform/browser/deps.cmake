# The browser's stored cookies are read back through the support library's cookie-store reader.
target_link_libraries(${_exe} PRIVATE vumble_support)
