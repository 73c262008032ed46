# cmake -DGZIP=gzip -DIN=file -DOUT=file.gz -P GzipFile.cmake
# Compresses IN into OUT as Debian wants its documentation: at the highest
# level and without the name and time stamp, so that a package's bytes
# depend on the file's content alone.
get_filename_component(out_dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${out_dir})
execute_process(COMMAND ${GZIP} -9 -n -c ${IN} OUTPUT_FILE ${OUT}.tmp
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUT}.tmp)
  message(FATAL_ERROR "${GZIP} -9 -n -c ${IN}: ${status}")
endif()
file(RENAME ${OUT}.tmp ${OUT})
