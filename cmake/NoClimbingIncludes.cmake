# Fails when a source below KORVANE_SCAN_DIR includes by a path that climbs
# out of its folder ("../"), which would reach a layer its library does not
# see. Included by the build; run alone with cmake -DKORVANE_SCAN_DIR=... -P.
file(GLOB_RECURSE korvane_scanned ${KORVANE_SCAN_DIR}/*.h ${KORVANE_SCAN_DIR}/*.cpp)
foreach(source ${korvane_scanned})
  file(STRINGS ${source} climbing REGEX "^[ \t]*#[ \t]*include[ \t]*\"\\.\\./")
  if(climbing)
    message(FATAL_ERROR "${source}: an include climbs out of its folder: ${climbing}")
  endif()
endforeach()
