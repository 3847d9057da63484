# The site engine stands on the core and the platform areas it drives: the hidden browser, the prompts, the
# regular expressions and the main thread's timer.
vumble_link(vumble_sites vumble_net vumble_queue vumble_support vumble_platform_browser vumble_platform_dispatch
  vumble_platform_kernel vumble_platform_prompts vumble_platform_regex vumble_platform_text)
