# ARMv6 boards: the flags for the project's own code, and the option that
# builds it with them (the ARMv6 tests in tests/armv6 use the flags too).

set(HUESPOT_ARMV6_FLAGS -march=armv6 -mfpu=vfp -mfloat-abi=hard -marm)
option(HUESPOT_ARMV6 "Build the project's own code for ARMv6 hard-float" OFF)
if(HUESPOT_ARMV6)
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
    message(FATAL_ERROR "HUESPOT_ARMV6 needs an ARM compiler (processor is "
                        "${CMAKE_SYSTEM_PROCESSOR}): use the armhf toolchain file")
  endif()
  # Only the targets that link huespot_warnings, the project's own, take
  # the flags; the distribution's libraries stay as they are.
  target_compile_options(huespot_warnings INTERFACE ${HUESPOT_ARMV6_FLAGS})
endif()
