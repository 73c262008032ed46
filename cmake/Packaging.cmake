# Debian packages with CPack: `cpack -G DEB` in a build directory gives one
# package per install component in packages/, <name>_<version>_<arch>.deb,
# for amd64 natively and for armhf in the cross-build:
#   board -> huespot          the tracker for the board
#   tools -> huespot-tools    the PC stand-ins, and share/huespot's files
#   dev   -> libuartlink-dev  the uartlink static library for C programmers
#   firmware -> huespot-firmware  the peer firmware, Architecture all, made
#                               by the native build only
#   remote -> huespot-remote  the windows in a web page, Architecture all,
#                             made by the native build only
# The runtime dependencies come from dpkg-shlibdeps, which cpack must find
# (with file), or it stops; the programs are stripped. The packages of one
# commit are the same bytes from any build: every time stamp in them is the
# changelog's latest date (SOURCE_DATE_EPOCH, as Debian's tools take it). (CPack 3.25's -dbgsym packages are not usable: their md5sums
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
set(huespot_components board tools dev)
if(HUESPOT_PACKAGE_FIRMWARE)
  list(APPEND huespot_components firmware)
endif()
if(HUESPOT_PACKAGE_REMOTE)
  list(APPEND huespot_components remote)
endif()
set(CPACK_COMPONENTS_ALL ${huespot_components})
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
# Multi-Arch: same, so that the amd64 and armhf packages install side by
# side for a cross-build: every arch-specific file is under
# /usr/lib/<triplet>, and the shared ones (header, manual pages, docs) are
# the same bytes on every architecture. CPackDeb has no field for it; the
# line rides on the field written before it.
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION "libdevel\nMulti-Arch: same")
string(JOIN "\n" CPACK_DEBIAN_DEV_DESCRIPTION
  "static C library for one raw 115200 8N1 serial line"
  "uartlink is huespot's serial port module: it opens one serial port as a"
  "raw 115200 8N1 line and moves bytes over it with plain C functions,"
  "with flushing, line speed and blocking mode besides."
  ""
  "This package holds the static library libuartlink.a, its header"
  "uartlink.h, a CMake package (find_package(uartlink) gives the target"
  "uartlink::uartlink) and a pkg-config file.")

set(HUESPOT_PACKAGE_firmware huespot-firmware)
set(CPACK_DEBIAN_FIRMWARE_PACKAGE_NAME huespot-firmware)
set(CPACK_DEBIAN_FIRMWARE_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_FIRMWARE_PACKAGE_ARCHITECTURE all)
# cmake and the AVR tools build a sketch with the installed sketch project.
set(CPACK_DEBIAN_FIRMWARE_PACKAGE_SUGGESTS
    "avrdude, openocd, arduino, cmake, gcc-avr, avr-libc, arduino-core-avr")
string(JOIN "\n" CPACK_DEBIAN_FIRMWARE_DESCRIPTION
  "peer firmware for huespot's serial link"
  "huespot sends the positions of the two largest blobs to a peer device"
  "over a serial line. This package holds firmware for that peer:"
  ""
  " * Intel HEX images for an Arduino Uno (ATmega328P), to flash with"
  "   avrdude, and for two Cortex-M3 boards (TI LM3S6965, Arm MPS2 AN385),"
  "   to flash with OpenOCD;"
  " * HuespotPeer.zip, the Arduino library behind the Uno images, for the"
  "   Arduino IDE (Sketch, Include Library, Add .ZIP Library);"
  " * a CMake project that builds a sketch of one's own with that library"
  "   in one command, without the IDE."
  ""
  "/usr/share/doc/huespot-firmware/README.md.gz says which file is which.")

set(HUESPOT_PACKAGE_remote huespot-remote)
set(CPACK_DEBIAN_REMOTE_PACKAGE_NAME huespot-remote)
set(CPACK_DEBIAN_REMOTE_PACKAGE_SECTION video)
set(CPACK_DEBIAN_REMOTE_PACKAGE_ARCHITECTURE all)
# A shell script: its Depends are the Debian packages of the programs it
# runs beyond the essential ones (Xvnc, xauth, vncpasswd, websockify,
# xdotool, ss, openssl for --show-password) and of the page it serves
# (noVNC).
# /usr/bin/websockify is python3-websockify's; the package websockify
# holds a preload library that huespot-remote does not use.
set(CPACK_DEBIAN_REMOTE_PACKAGE_DEPENDS
    "tigervnc-standalone-server, tigervnc-tools, xauth, python3-websockify, novnc, xdotool, iproute2, openssl")
set(CPACK_DEBIAN_REMOTE_PACKAGE_RECOMMENDS huespot)
string(JOIN "\n" CPACK_DEBIAN_REMOTE_DESCRIPTION
  "huespot's windows and sliders in a web browser"
  "huespot follows coloured objects with a camera, tuned live with six"
  "sliders in a window. huespot-remote runs it on a board without a"
  "monitor: on a virtual display (TigerVNC's Xvnc) served as a web page"
  "(noVNC through websockify), so that the three windows are watched and"
  "the sliders tuned from any browser, a phone's included."
  ""
  "Everything listens on 127.0.0.1 only, behind a VNC password kept in a"
  "file only its owner may read; the page is reached from a PC through the"
  "SSH tunnel that huespot-remote prints. A systemd unit,"
  "huespot-remote@.service, starts it from boot for one user once enabled"
  "with systemctl; installing the package enables nothing.")

# Every package carries the Debian changelog of this native package, a
# machine-readable copyright file with the licence of LICENSE (the
# firmware's has the Arduino core's and avr-libc's as well), and what its
# user needs to read, gzipped as Debian wants it.
set(doc_changelog ${PROJECT_SOURCE_DIR}/packaging/changelog)
file(STRINGS ${doc_changelog} changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^huespot \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with '${changelog_top}': "
                      "its first entry must be for version ${PROJECT_VERSION}")
endif()
set(doc_board ${PROJECT_SOURCE_DIR}/docs/first-day.md
              ${PROJECT_SOURCE_DIR}/docs/using.md ${PROJECT_SOURCE_DIR}/docs/wiring.md)
set(doc_tools ${PROJECT_SOURCE_DIR}/packaging/doc/tools/README.md
              ${PROJECT_SOURCE_DIR}/docs/using.md ${PROJECT_SOURCE_DIR}/docs/wiring.md)
set(doc_dev ${PROJECT_SOURCE_DIR}/packaging/doc/dev/README.md)
set(doc_firmware ${PROJECT_SOURCE_DIR}/packaging/doc/firmware/README.md)
set(doc_remote ${PROJECT_SOURCE_DIR}/packaging/doc/remote/README.md)

# The licence text below "Copyright" as a DEP-5 body: each line indented by
# one space, an empty line as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(REGEX REPLACE "^.*\nCopyright[^\n]*\n\n" "" license "${license}")
string(REGEX REPLACE "\n+$" "" license "${license}")
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " HUESPOT_LICENSE_BODY " ${license}")
configure_file(packaging/copyright.in ${PROJECT_BINARY_DIR}/packaging/copyright
               @ONLY)
configure_file(packaging/copyright-firmware.in
               ${PROJECT_BINARY_DIR}/packaging/firmware/copyright @ONLY)

set(doc_outputs)
# huespot_gzip_doc(<out> <source> <component>): <out>.gz of <source> in the
# build tree, installed into the component's documentation folder.
function(huespot_gzip_doc out source component)
  huespot_gzip(${source} ${out}.gz)
  install(FILES ${out}.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${HUESPOT_PACKAGE_${component}}
          COMPONENT ${component})
  set(doc_outputs ${doc_outputs} ${out}.gz PARENT_SCOPE)
endfunction()

foreach(component IN LISTS huespot_components)
  set(doc_build ${PROJECT_BINARY_DIR}/packaging/${component})
  huespot_gzip_doc(${doc_build}/changelog ${doc_changelog} ${component})
  foreach(doc IN LISTS doc_${component})
    get_filename_component(name ${doc} NAME)
    huespot_gzip_doc(${doc_build}/${name} ${doc} ${component})
  endforeach()
  if(component STREQUAL firmware)
    set(copyright ${PROJECT_BINARY_DIR}/packaging/firmware/copyright)
  else()
    set(copyright ${PROJECT_BINARY_DIR}/packaging/copyright)
  endif()
  install(FILES ${copyright}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${HUESPOT_PACKAGE_${component}}
          COMPONENT ${component})
endforeach()
add_custom_target(huespot_package_docs ALL DEPENDS ${doc_outputs})

# The packages' time stamp, HUESPOT_SOURCE_DATE_EPOCH, comes from
# SourceDateEpoch.cmake.

# Cross-built: the packages are for the board's architecture, and
# dpkg-shlibdeps reads the armhf libraries and the dpkg database that
# scripts/armhf-sysroot keeps in the sysroot (see CPackProject.cmake.in).
set(HUESPOT_CPACK_CROSS_ARMHF OFF)
if(CMAKE_CROSSCOMPILING AND HUESPOT_DEB_ARCH STREQUAL "armhf")
  set(HUESPOT_CPACK_CROSS_ARMHF ON)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
      "${CMAKE_SYSROOT}/lib/${CMAKE_LIBRARY_ARCHITECTURE}"
      "${CMAKE_SYSROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}")
endif()
configure_file(cmake/CPackProject.cmake.in
               ${PROJECT_BINARY_DIR}/CPackProject.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProject.cmake)

include(CPack)
