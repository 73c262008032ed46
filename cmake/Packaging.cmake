# Debian packages with CPack: `cpack -G DEB` in a build directory gives
# packages/huespot_<version>_<arch>.deb, for amd64 natively and for armhf in
# the cross-build. The runtime dependencies come from dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME huespot)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "colour-blob tracker that reports targets over a serial line")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "huespot follows coloured objects with a camera: every frame is"
  "thresholded in HSV against a range tuned live with six sliders, the"
  "blobs of the mask are found and printed, and the horizontal positions of"
  "the two largest go to a peer device on the UART /dev/ttyAMA1 as a"
  "12-byte frame at 115200 baud."
  ""
  "The package also holds huespot-sim and huespot-scene, which run the"
  "tracker on a synthetic scene without the board's camera and UART,"
  "linkpeer, a stand-in for the peer device, and the uartlink serial port"
  "module as a static C library with its header, CMake package and"
  "pkg-config file.")
set(HUESPOT_MAINTAINER
    "huespot maintainers <maintainers@users.noreply.c-seed-70df18e9.example>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${HUESPOT_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${HUESPOT_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

# Cross-built: the package is for the board's architecture, and
# dpkg-shlibdeps reads the armhf libraries and the dpkg database that
# scripts/armhf-sysroot keeps in the sysroot (see CPackArmhf.cmake.in).
if(CMAKE_CROSSCOMPILING AND HUESPOT_DEB_ARCH STREQUAL "armhf")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
      "${CMAKE_SYSROOT}/lib/${CMAKE_LIBRARY_ARCHITECTURE}"
      "${CMAKE_SYSROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}")
  configure_file(cmake/CPackArmhf.cmake.in
                 ${PROJECT_BINARY_DIR}/CPackArmhf.cmake @ONLY)
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackArmhf.cmake)
endif()

include(CPack)
