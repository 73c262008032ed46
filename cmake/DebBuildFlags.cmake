# The compiler and linker flags Debian builds its packages with, from
# dpkg-buildflags for the architecture of this build, with every hardening
# feature on: stack protector, _FORTIFY_SOURCE, format checks, relro and
# bindnow (GCC builds position-independent executables by default on
# Debian). They apply to every target of this tree.
#
# _FORTIFY_SOURCE needs an optimised build, and the sanitizers bring their
# own checks: a Debug or sanitizer tree is built without them unless asked.
if(CMAKE_BUILD_TYPE STREQUAL "Debug" OR HUESPOT_SANITIZE)
  set(deb_buildflags_default OFF)
else()
  set(deb_buildflags_default ON)
endif()
option(HUESPOT_DEB_BUILDFLAGS
       "Build with dpkg-buildflags' flags (hardening), as Debian's packages are"
       ${deb_buildflags_default})
if(NOT HUESPOT_DEB_BUILDFLAGS)
  return()
endif()
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  message(FATAL_ERROR "HUESPOT_DEB_BUILDFLAGS=ON needs an optimised build "
                      "(_FORTIFY_SOURCE does nothing at -O0): set "
                      "CMAKE_BUILD_TYPE to Release, RelWithDebInfo or None")
endif()

find_program(HUESPOT_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT HUESPOT_DPKG_BUILDFLAGS)
  message(FATAL_ERROR "dpkg-buildflags not found (package dpkg-dev): it gives "
                      "the hardening flags of a packaging build; install it, or "
                      "configure with -DHUESPOT_DEB_BUILDFLAGS=OFF")
endif()

# Each build tree maps its own paths away below, so that the objects do
# not depend on where the tree is; dpkg-buildflags maps only the working
# directory, which for cmake is no fixed place.
function(huespot_deb_buildflag var flag)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${HUESPOT_DEB_ARCH}
            DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${HUESPOT_DPKG_BUILDFLAGS} --get ${flag}
    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${flag} for ${HUESPOT_DEB_ARCH} "
                        "failed: ${error}")
  endif()
  string(REGEX REPLACE "(^| )-ffile-prefix-map=[^ ]*" "" value "${value}")
  string(STRIP "${value}" value)
  set(${var} "${value}" PARENT_SCOPE)
endfunction()

huespot_deb_buildflag(deb_cppflags CPPFLAGS)
huespot_deb_buildflag(deb_cflags CFLAGS)
huespot_deb_buildflag(deb_cxxflags CXXFLAGS)
huespot_deb_buildflag(deb_ldflags LDFLAGS)
set(deb_prefix_maps "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=.")
string(APPEND CMAKE_C_FLAGS " ${deb_cppflags} ${deb_cflags} ${deb_prefix_maps}")
string(APPEND CMAKE_CXX_FLAGS " ${deb_cppflags} ${deb_cxxflags} ${deb_prefix_maps}")
foreach(kind EXE SHARED MODULE)
  string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${deb_ldflags}")
endforeach()
message(STATUS "dpkg-buildflags for ${HUESPOT_DEB_ARCH}: ${deb_cppflags} ${deb_cxxflags} ${deb_ldflags}")
