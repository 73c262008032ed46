# Cross-build for a 32-bit ARM Linux board with the hard-float calling
# convention (Debian armhf), against the sysroot that scripts/armhf-sysroot
# builds. Tests run unchanged under qemu-arm through
# CMAKE_CROSSCOMPILING_EMULATOR.
#
# The sysroot is, in this order: -DHUESPOT_ARMHF_SYSROOT=..., the environment
# variable HUESPOT_ARMHF_SYSROOT, or the script's default location.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

if(NOT HUESPOT_ARMHF_SYSROOT)
  if(DEFINED ENV{HUESPOT_ARMHF_SYSROOT} AND NOT "$ENV{HUESPOT_ARMHF_SYSROOT}" STREQUAL "")
    set(HUESPOT_ARMHF_SYSROOT "$ENV{HUESPOT_ARMHF_SYSROOT}")
  elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(HUESPOT_ARMHF_SYSROOT "$ENV{XDG_CACHE_HOME}/huespot/armhf-sysroot")
  else()
    set(HUESPOT_ARMHF_SYSROOT "$ENV{HOME}/.cache/huespot/armhf-sysroot")
  endif()
endif()
# try_compile projects run this file again: hand the choice on to them.
set(HUESPOT_ARMHF_SYSROOT "${HUESPOT_ARMHF_SYSROOT}" CACHE PATH "armhf sysroot")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HUESPOT_ARMHF_SYSROOT)

if(NOT EXISTS "${HUESPOT_ARMHF_SYSROOT}/.huespot-sysroot")
  message(FATAL_ERROR "No armhf sysroot at ${HUESPOT_ARMHF_SYSROOT}: "
                      "run scripts/armhf-sysroot first")
endif()

set(CMAKE_SYSROOT "${HUESPOT_ARMHF_SYSROOT}")
# Roots given with -DCMAKE_FIND_ROOT_PATH (a staging prefix, say) are kept.
list(APPEND CMAKE_FIND_ROOT_PATH "${HUESPOT_ARMHF_SYSROOT}")
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers for the sysroot's .pc files, with its paths prefixed.
set(ENV{PKG_CONFIG_DIR} "")
set(ENV{PKG_CONFIG_LIBDIR}
    "${HUESPOT_ARMHF_SYSROOT}/usr/lib/arm-linux-gnueabihf/pkgconfig:${HUESPOT_ARMHF_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${HUESPOT_ARMHF_SYSROOT}")

set(OpenCV_DIR "${HUESPOT_ARMHF_SYSROOT}/usr/lib/arm-linux-gnueabihf/cmake/opencv4"
    CACHE PATH "OpenCV for armhf")

# With the full sysroot as -L, fork(), threads and pseudo-terminals work in
# the emulated programs; HUESPOT_UNDER_EMULATION tells them that they are
# emulated (see cmake/EmulatedTests.cmake).
find_program(HUESPOT_QEMU_ARM qemu-arm)
if(HUESPOT_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${HUESPOT_QEMU_ARM};-L;${HUESPOT_ARMHF_SYSROOT}"
      "-E;HUESPOT_UNDER_EMULATION=qemu-arm")
endif()
