# huespot_gzip(<in> <out>): a rule that makes <out>, <in> compressed as
# Debian wants its documentation (see GzipFile.cmake).
find_program(HUESPOT_GZIP gzip REQUIRED)
function(huespot_gzip in out)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DGZIP=${HUESPOT_GZIP} -DIN=${in} -DOUT=${out}
            -P ${PROJECT_SOURCE_DIR}/cmake/GzipFile.cmake
    DEPENDS ${in} ${PROJECT_SOURCE_DIR}/cmake/GzipFile.cmake)
endfunction()
