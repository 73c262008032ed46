# HuespotArduino - Arduino sketches with the HuespotPeer library for an AVR
# board, built from Debian's arduino-core-avr with avr-gcc, without the
# IDE, with the IDE's flags for the board (platform.txt, boards.txt).
#
# The board, as cache variables (a -D on the command line changes them):
#   ARDUINO_MCU      the part, for -mmcu (atmega328p)
#   ARDUINO_F_CPU    its clock in Hz (16000000L)
#   ARDUINO_VARIANT  the pin layout, a folder of the core's variants/
#                    (standard: Uno, Nano)
#   ARDUINO_BOARD    the board's name in ARDUINO_<name> (AVR_UNO)
#   ARDUINO_AVR_DIR  the core (/usr/share/arduino/hardware/arduino/avr)
#
#   huespot_arduino_core()
#       the target arduino_core, once
#   huespot_peer_library(DIR)
#       the target huespot_peer, from the library folder DIR
#   huespot_arduino_sketch(NAME INO [OPTIONS flags...] [SOURCES files...])
#       NAME-<mcu>.elf and NAME-<mcu>.hex from the sketch INO and the
#       sketch folder's other sources
include_guard(GLOBAL)

set(ARDUINO_AVR_DIR /usr/share/arduino/hardware/arduino/avr CACHE PATH
    "Arduino AVR core (Debian's arduino-core-avr)")
set(ARDUINO_MCU atmega328p CACHE STRING "AVR part, for -mmcu")
set(ARDUINO_F_CPU 16000000L CACHE STRING "Clock of the part in Hz")
set(ARDUINO_VARIANT standard CACHE STRING "Pin layout: a folder of the core's variants/")
set(ARDUINO_BOARD AVR_UNO CACHE STRING "Board name, defined as ARDUINO_<name>")

if(NOT EXISTS ${ARDUINO_AVR_DIR}/cores/arduino/Arduino.h)
  message(FATAL_ERROR "No Arduino AVR core in ${ARDUINO_AVR_DIR} (package arduino-core-avr)")
endif()
if(NOT EXISTS ${ARDUINO_AVR_DIR}/variants/${ARDUINO_VARIANT}/pins_arduino.h)
  file(GLOB variants RELATIVE ${ARDUINO_AVR_DIR}/variants ${ARDUINO_AVR_DIR}/variants/*)
  message(FATAL_ERROR "ARDUINO_VARIANT ${ARDUINO_VARIANT}: no such variant in "
          "${ARDUINO_AVR_DIR}/variants (there: ${variants})")
endif()
if(NOT ARDUINO_F_CPU MATCHES "^[1-9][0-9]*L?$")
  message(FATAL_ERROR "ARDUINO_F_CPU ${ARDUINO_F_CPU}: a clock in Hz, as 16000000L")
endif()

# ARDUINO is the core's version as MAJOR * 10000 + MINOR * 100 + PATCH,
# as the IDE defines it (1.8.7: 10807).
file(STRINGS ${ARDUINO_AVR_DIR}/platform.txt core_version REGEX "^version=")
if(NOT core_version MATCHES "^version=([0-9]+)\\.([0-9]+)\\.([0-9]+)")
  message(FATAL_ERROR "${ARDUINO_AVR_DIR}/platform.txt names no version")
endif()
math(EXPR ARDUINO_VERSION_NUMBER
     "${CMAKE_MATCH_1} * 10000 + ${CMAKE_MATCH_2} * 100 + ${CMAKE_MATCH_3}")

set(huespot_arduino_part_flags -mmcu=${ARDUINO_MCU})
set(huespot_arduino_compile_flags ${huespot_arduino_part_flags} -Os -g
  -ffunction-sections -fdata-sections
  $<$<COMPILE_LANGUAGE:C>:-std=gnu11>
  "$<$<COMPILE_LANGUAGE:CXX>:-std=gnu++11;-fno-exceptions;-fno-threadsafe-statics>")

# The core, compiled as the IDE does it with warnings off: it is Debian's
# code, not ours. WString.cpp wants DECIMAL_DIG, which avr-gcc 5.4's
# <float.h> lacks.
function(huespot_arduino_core)
  if(TARGET arduino_core)
    return()
  endif()
  file(GLOB core_sources ${ARDUINO_AVR_DIR}/cores/arduino/*.c
       ${ARDUINO_AVR_DIR}/cores/arduino/*.cpp ${ARDUINO_AVR_DIR}/cores/arduino/*.S)
  add_library(arduino_core STATIC ${core_sources})
  target_compile_definitions(arduino_core
    PUBLIC F_CPU=${ARDUINO_F_CPU} ARDUINO=${ARDUINO_VERSION_NUMBER}
           ARDUINO_${ARDUINO_BOARD} ARDUINO_ARCH_AVR
    PRIVATE DECIMAL_DIG=__DECIMAL_DIG__)
  target_compile_options(arduino_core PUBLIC ${huespot_arduino_compile_flags} PRIVATE -w)
  target_link_options(arduino_core PUBLIC ${huespot_arduino_part_flags} -Wl,--gc-sections)
  # Not as system headers: avr-gcc wraps those in extern "C" for C++.
  target_include_directories(arduino_core PUBLIC
    ${ARDUINO_AVR_DIR}/cores/arduino ${ARDUINO_AVR_DIR}/variants/${ARDUINO_VARIANT})
endfunction()

set(huespot_arduino_warnings -Wall -Wextra -Wshadow -Werror)

function(huespot_peer_library dir)
  huespot_arduino_core()
  file(GLOB sources ${dir}/src/*.cpp ${dir}/src/*.c)
  if(NOT EXISTS ${dir}/src/HuespotPeer.h)
    message(FATAL_ERROR "${dir}: not the HuespotPeer library (no src/HuespotPeer.h)")
  endif()
  add_library(huespot_peer STATIC ${sources})
  target_include_directories(huespot_peer PUBLIC ${dir}/src)
  target_link_libraries(huespot_peer PUBLIC arduino_core)
  target_compile_options(huespot_peer PRIVATE ${huespot_arduino_warnings})
endfunction()

# A sketch is C++ behind an #include <Arduino.h>. Unlike the IDE, this
# makes no prototypes: a function is declared before it is used, as in
# any C++ file.
function(huespot_arduino_sketch name ino)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "OPTIONS;SOURCES")
  get_filename_component(ino ${ino} ABSOLUTE)
  if(NOT EXISTS ${ino})
    message(FATAL_ERROR "${ino}: no such sketch")
  endif()
  set(sketch_cpp ${CMAKE_CURRENT_BINARY_DIR}/${name}.ino.cpp)
  file(WRITE ${sketch_cpp}.in "#include <Arduino.h>\n#include \"${ino}\"\n")
  configure_file(${sketch_cpp}.in ${sketch_cpp} COPYONLY)
  set(elf ${name}-${ARDUINO_MCU}.elf)
  add_executable(${elf} ${sketch_cpp} ${arg_SOURCES})
  set_source_files_properties(${sketch_cpp} PROPERTIES OBJECT_DEPENDS ${ino})
  get_filename_component(sketch_dir ${ino} DIRECTORY)
  target_include_directories(${elf} PRIVATE ${sketch_dir})
  target_compile_options(${elf} PRIVATE ${arg_OPTIONS})
  # The core's main() and its interrupt vectors come from the archive;
  # libm for isfinite() and the float helpers.
  target_link_libraries(${elf} PRIVATE huespot_peer arduino_core m)
  add_custom_command(TARGET ${elf} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O ihex -R .eeprom ${elf} ${name}-${ARDUINO_MCU}.hex
    COMMAND ${CMAKE_SIZE} ${elf}
    BYPRODUCTS ${name}-${ARDUINO_MCU}.hex)
endfunction()
