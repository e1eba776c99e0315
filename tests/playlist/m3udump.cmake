# Runs tavrin-m3u-dump on a committed playlist and checks a few lines of its output.
execute_process(COMMAND ${DUMP} ${DATA}/us_moveonjoy__2024-08-17__5d13a78.m3u http://lists.example/us/
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tavrin-m3u-dump failed: ${rc}")
endif()
string(REGEX MATCHALL "\n" lines "${out}")
list(LENGTH lines count)
if(NOT count EQUAL 51)
  message(FATAL_ERROR "expected 51 lines, got ${count}")
endif()
set(expected [[{"name":"SC","url":"http://fl1.moveonjoy.com/ABC_EAST/index.m3u8","logoURL":null,"groupTitle":null,"countryCode":"US"}]])
string(FIND "${out}" "${expected}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "missing line ${expected} in:\n${out}")
endif()

file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/m3udump-empty.m3u "#EXTM3U\n")
execute_process(COMMAND ${DUMP} ${CMAKE_CURRENT_BINARY_DIR}/m3udump-empty.m3u
                ERROR_VARIABLE err RESULT_VARIABLE rc)
if(rc EQUAL 0 OR NOT err MATCHES "No playable address was found in the playlist.")
  message(FATAL_ERROR "an empty playlist must fail with its message, got ${rc}: ${err}")
endif()
