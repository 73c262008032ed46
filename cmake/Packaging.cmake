# Debian packages with CPack: `cpack -G DEB` in a build directory gives one
# package per install component in packages/, <name>_<version>_<arch>.deb,
# for amd64 natively and for armhf in the cross-build:
#   board -> huespot          the tracker for the board
#   tools -> huespot-tools    the PC stand-ins, and share/huespot's files
#   dev   -> libuartlink-dev  the uartlink static library for C programmers
# The runtime dependencies come from dpkg-shlibdeps; the programs are
# stripped. (CPack 3.25's -dbgsym packages are not usable: their md5sums
# name the files by their absolute paths in the build tree, and they have
# no copyright file. The build tree's programs keep their symbols.)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME huespot)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(HUESPOT_MAINTAINER
    "huespot maintainers <maintainers@users.noreply.c-seed-70df18e9.example>"
    CACHE STRING "Maintainer field of the Debian packages")
set(CPACK_PACKAGE_CONTACT "${HUESPOT_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${HUESPOT_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Directories 0755 and files 0644 or 0755, whatever the umask of the build.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL board tools dev)
# CPackDeb puts CPACK_PACKAGE_DESCRIPTION_SUMMARY in front of every
# component's description unless it is CPack's own default: with that,
# each package's description starts with its own summary line.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")

set(HUESPOT_PACKAGE_board huespot)
set(CPACK_DEBIAN_BOARD_PACKAGE_NAME huespot)
set(CPACK_DEBIAN_BOARD_PACKAGE_SECTION video)
# libcamerify for a camera module on libcamera, v4l2-ctl to find camera 0.
set(CPACK_DEBIAN_BOARD_PACKAGE_SUGGESTS "libcamera-tools, libcamera-v4l2, v4l-utils")
string(JOIN "\n" CPACK_DEBIAN_BOARD_DESCRIPTION
  "colour-blob tracker that reports targets over a serial line"
  "huespot follows coloured objects with a camera: every frame is"
  "thresholded in HSV against a range tuned live with six sliders, the"
  "blobs of the mask are found and printed, and the horizontal positions of"
  "the two largest go to a peer device on the UART /dev/ttyAMA1 as a"
  "12-byte frame at 115200 baud."
  ""
  "This package holds the tracker for the board, and an XDG autostart"
  "entry, /usr/share/huespot/huespot.desktop, which starts it with a"
  "user's desktop session once copied into ~/.config/autostart/.")

set(HUESPOT_PACKAGE_tools huespot-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME huespot-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION video)
string(JOIN "\n" CPACK_DEBIAN_TOOLS_DESCRIPTION
  "huespot's tracker and its serial peer on a PC"
  "huespot follows coloured objects with a camera and reports them to a"
  "peer device over a serial line. This package runs the same on a PC:"
  ""
  " * huespot-sim, the tracker on a video file or an image sequence and any"
  "   serial device;"
  " * huespot-scene, which writes synthetic scenes with known blobs and"
  "   their ground truth;"
  " * linkpeer, a stand-in for the peer device, on a pseudo-terminal or a"
  "   serial port."
  ""
  "The board program itself is in the package huespot.")

set(HUESPOT_PACKAGE_dev libuartlink-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libuartlink-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
string(JOIN "\n" CPACK_DEBIAN_DEV_DESCRIPTION
  "static C library for one raw 115200 8N1 serial line"
  "uartlink is huespot's serial port module: it opens one serial port as a"
  "raw 115200 8N1 line and moves bytes over it with plain C functions,"
  "with flushing, line speed and blocking mode besides."
  ""
  "This package holds the static library libuartlink.a, its header"
  "uartlink.h, a CMake package (find_package(uartlink) gives the target"
  "uartlink::uartlink) and a pkg-config file.")

# Every package carries the Debian changelog of this native package and a
# machine-readable copyright file with the licence of LICENSE.
find_program(HUESPOT_GZIP gzip REQUIRED)
set(doc_changelog ${PROJECT_SOURCE_DIR}/packaging/changelog)
file(STRINGS ${doc_changelog} changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^huespot \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with '${changelog_top}': "
                      "its first entry must be for version ${PROJECT_VERSION}")
endif()
set(doc_changelog_gz ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${doc_changelog_gz}
  COMMAND ${CMAKE_COMMAND} -DGZIP=${HUESPOT_GZIP} -DIN=${doc_changelog}
          -DOUT=${doc_changelog_gz} -P ${PROJECT_SOURCE_DIR}/cmake/GzipFile.cmake
  DEPENDS ${doc_changelog} ${PROJECT_SOURCE_DIR}/cmake/GzipFile.cmake)
add_custom_target(huespot_changelog ALL DEPENDS ${doc_changelog_gz})

# The licence text below "Copyright" as a DEP-5 body: each line indented by
# one space, an empty line as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(REGEX REPLACE "^.*\nCopyright[^\n]*\n\n" "" license "${license}")
string(REGEX REPLACE "\n+$" "" license "${license}")
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " HUESPOT_LICENSE_BODY " ${license}")
configure_file(packaging/copyright.in ${PROJECT_BINARY_DIR}/packaging/copyright
               @ONLY)

foreach(component board tools dev)
  set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${HUESPOT_PACKAGE_${component}})
  install(FILES ${doc_changelog_gz} ${PROJECT_BINARY_DIR}/packaging/copyright
          DESTINATION ${doc_dir} COMPONENT ${component})
endforeach()

# Cross-built: the packages are for the board's architecture, and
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
