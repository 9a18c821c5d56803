# Fails when a file under CORE_DIR includes a Windows, D2XX or device header.
file(GLOB_RECURSE sources ${CORE_DIR}/*.h ${CORE_DIR}/*.cpp)
foreach(source IN LISTS sources)
  file(STRINGS ${source} hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]([Ww]in[A-Za-z0-9_]*\\.h|ftd2xx\\.h|d2xx\\.h|device/|ui/)")
  if(hits)
    message(SEND_ERROR "${source}: ${hits}")
  endif()
endforeach()
