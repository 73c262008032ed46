# The time stamp of everything built from these sources and of the
# packages: the date of packaging/changelog's latest entry, as Debian's
# tools take it. The whole build runs its commands with SOURCE_DATE_EPOCH
# set to it (scdoc dates the manual pages with it, cmake -E tar the zip),
# and cpack reads HUESPOT_SOURCE_DATE_EPOCH.
#
# HUESPOT_SOURCE_DATE_EPOCH_FILE holds the number and is rewritten only when
# it changes: outputs that carry the date depend on it, so that a tree built
# before a new changelog entry rebuilds them instead of packaging the old date.
set(changelog ${PROJECT_SOURCE_DIR}/packaging/changelog)
file(STRINGS ${changelog} changelog_dates REGEX "^ -- .*>  ")
list(GET changelog_dates 0 changelog_date)
string(REGEX REPLACE "^ -- .*>  " "" changelog_date "${changelog_date}")
execute_process(COMMAND date -u -d "${changelog_date}" +%s
                OUTPUT_VARIABLE HUESPOT_SOURCE_DATE_EPOCH
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT HUESPOT_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "packaging/changelog: the date '${changelog_date}' of its "
                      "latest entry is not one date -d reads")
endif()
set_property(GLOBAL PROPERTY RULE_LAUNCH_CUSTOM
             "${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${HUESPOT_SOURCE_DATE_EPOCH}")
set(HUESPOT_SOURCE_DATE_EPOCH_FILE ${PROJECT_BINARY_DIR}/source-date-epoch)
file(CONFIGURE OUTPUT ${HUESPOT_SOURCE_DATE_EPOCH_FILE}
     CONTENT "${HUESPOT_SOURCE_DATE_EPOCH}\n")
