# Platform areas the support library stands on.
vumble_link(vumble_support vumble_platform_text vumble_platform_kernel vumble_platform_inet)
