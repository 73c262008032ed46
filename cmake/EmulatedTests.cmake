# Tests that run under an emulator: the armhf cross-build runs them through
# qemu-arm (see cmake/toolchain-armhf.cmake).

# TRUE when the tests are built for another machine and run through
# CMAKE_CROSSCOMPILING_EMULATOR (qemu-arm for the armhf toolchain file).
# What a test can do about it:
# - start the project's programs from the path huespot_program_path() gives;
# - in a GoogleTest case that cannot work emulated, test the environment
#   variable HUESPOT_UNDER_EMULATION, which every emulated program sees, and
#   GTEST_SKIP() with the reason;
# - register a whole ctest entry that cannot work emulated with
#   huespot_add_test(... UNDER_EMULATION_SKIP reason).
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  set(HUESPOT_UNDER_EMULATION TRUE)
else()
  set(HUESPOT_UNDER_EMULATION FALSE)
endif()

# huespot_program_path(<var> <target>)
# Sets <var> to a path from which a test, or a program a test starts, can
# execv() the executable <target>: its own file natively; under emulation a
# script beside the build that runs it through the emulator, since the host
# cannot start an ARM program by itself.
function(huespot_program_path var target)
  if(NOT HUESPOT_UNDER_EMULATION)
    set(${var} $<TARGET_FILE:${target}> PARENT_SCOPE)
    return()
  endif()
  set(script ${PROJECT_BINARY_DIR}/emulated/${target})
  set(${var} ${script} PARENT_SCOPE)
  get_property(done GLOBAL PROPERTY huespot_emulated_${target})
  if(done)
    return()
  endif()
  set_property(GLOBAL PROPERTY huespot_emulated_${target} TRUE)
  set(command)
  foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
    string(APPEND command "'${word}' ")
  endforeach()
  file(GENERATE OUTPUT ${script}
       CONTENT "#!/bin/sh\nexec ${command}'$<TARGET_FILE:${target}>' \"$@\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                        GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()

# huespot_add_test(NAME name COMMAND ... [UNDER_EMULATION_SKIP reason]
#                  [<any further add_test argument>])
# add_test(), except that under emulation a test marked UNDER_EMULATION_SKIP
# is registered as a skipped test that prints its reason, labelled
# emulation-unsafe, so that ctest lists it as skipped instead of losing it.
function(huespot_add_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;UNDER_EMULATION_SKIP" "")
  if(HUESPOT_UNDER_EMULATION AND DEFINED arg_UNDER_EMULATION_SKIP)
    add_test(NAME ${arg_NAME} COMMAND sh -c
             "echo \"skipped under emulation: $1\"; exit 77" sh
             "${arg_UNDER_EMULATION_SKIP}")
    set_tests_properties(${arg_NAME} PROPERTIES SKIP_RETURN_CODE 77
                                                LABELS emulation-unsafe)
  else()
    add_test(NAME ${arg_NAME} ${arg_UNPARSED_ARGUMENTS})
  endif()
endfunction()
