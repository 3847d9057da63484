target_link_libraries(vumble_platform_browser
  PUBLIC vumble_platform_dispatch vumble_platform_http vumble_platform_inet vumble_platform_kernel
  vumble_platform_text
  PRIVATE CURL::libcurl LibXml2::LibXml2)
