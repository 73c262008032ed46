# Warnings for the project's own targets, and the sanitizer build.
add_library(huespot_warnings INTERFACE)
target_compile_options(huespot_warnings INTERFACE -Wall -Wextra -Wshadow
  $<$<BOOL:${HUESPOT_WERROR}>:-Werror>)

if(HUESPOT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
