# cmake --install: the programs in bin, the uartlink module as a static
# library with its header, a CMake package (find_package(uartlink) gives
# uartlink::uartlink) and a pkg-config file.
#
# Each file belongs to one component, one Debian package each (see
# Packaging.cmake): board, the tracker for the board; tools, the PC
# stand-ins; dev, the uartlink library for C programmers; firmware, the
# peer firmware (installed by firmware/); remote, the web view of the
# windows (its program installed by remote/).
include(CMakePackageConfigHelpers)

foreach(program huespot huespot-sim huespot-scene linkpeer)
  if(program STREQUAL huespot)
    set(component board)
  else()
    set(component tools)
  endif()
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT ${component})
endforeach()

# Starts the tracker with a user's desktop session once the user copies it
# into ~/.config/autostart/; kept out of /etc/xdg/autostart so that
# installing the package starts nothing by itself.
install(FILES packaging/huespot.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/huespot COMPONENT board)

# The systemd unit that runs huespot-remote from boot for one user; systemd
# reads lib/systemd/system below /usr and /usr/local alike. Installing it
# enables nothing: `systemctl enable` does.
if(HUESPOT_PACKAGE_REMOTE)
  install(FILES "packaging/huespot-remote@.service"
          DESTINATION lib/systemd/system COMPONENT remote)
endif()

# install() takes relative header names from the folder it is called in:
# name the module's headers from its own folder.
get_target_property(headers uartlink PUBLIC_HEADER)
get_target_property(header_dir uartlink SOURCE_DIR)
list(TRANSFORM headers PREPEND ${header_dir}/ REGEX "^[^/]")
set_target_properties(uartlink PROPERTIES PUBLIC_HEADER "${headers}")

set(HUESPOT_UARTLINK_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/uartlink)
install(TARGETS uartlink EXPORT uartlinkTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
        PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(EXPORT uartlinkTargets NAMESPACE uartlink::
        DESTINATION ${HUESPOT_UARTLINK_CMAKEDIR} COMPONENT dev)

configure_package_config_file(cmake/uartlinkConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/uartlinkConfig.cmake
  INSTALL_DESTINATION ${HUESPOT_UARTLINK_CMAKEDIR})
write_basic_package_version_file(
  ${CMAKE_CURRENT_BINARY_DIR}/uartlinkConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/uartlinkConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/uartlinkConfigVersion.cmake
        DESTINATION ${HUESPOT_UARTLINK_CMAKEDIR} COMPONENT dev)

# The .pc file finds its prefix from its own place, so that the tree works
# wherever it is installed (cmake --install --prefix, or a package).
set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(pc_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(pc_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
if(IS_ABSOLUTE "${pc_dir}")
  set(pc_prefix "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH pc_up /${pc_dir} /)
  string(REGEX REPLACE "/$" "" pc_up "${pc_up}")
  set(pc_prefix "\${pcfiledir}/${pc_up}")
endif()
configure_file(cmake/uartlink.pc.in ${CMAKE_CURRENT_BINARY_DIR}/uartlink.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/uartlink.pc DESTINATION ${pc_dir}
        COMPONENT dev)
