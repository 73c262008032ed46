# Checks that the archive ARCHIVE defines every function and variable of
# uartlink.h under its plain C name, as listed by NM.
foreach(var NM ARCHIVE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_exports.cmake needs -D${var}=...")
  endif()
endforeach()

set(functions
  sd_setup sd_iflush sd_oflush sd_ioflush sd_get_options sd_set_options
  sd_kill sd_writen sd_readn sd_write sd_read sd_set_blocking
  sd_set_nonblocking sd_get_speed sd_set_speed)
set(variables sd_data sd_dev_name sd_dev_fd sd_options sd_flags sd_blocking)

execute_process(COMMAND ${NM} ${ARCHIVE} OUTPUT_VARIABLE symbols
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} ${ARCHIVE} failed: ${rc}")
endif()

set(missing "")
foreach(name ${functions})
  if(NOT symbols MATCHES " T ${name}\n")
    list(APPEND missing "function ${name}")
  endif()
endforeach()
foreach(name ${variables})
  if(NOT symbols MATCHES " [BDC] ${name}\n")
    list(APPEND missing "variable ${name}")
  endif()
endforeach()
if(symbols MATCHES " [TBDC] _Z[^\n]*sd_")
  list(APPEND missing "(C++-mangled sd_ names are defined)")
endif()

if(missing)
  string(REPLACE ";" "\n  " missing "${missing}")
  message(FATAL_ERROR "not exported by ${ARCHIVE}:\n  ${missing}\n"
                      "nm output:\n${symbols}")
endif()
