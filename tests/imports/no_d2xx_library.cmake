# The programs' folder holds no D2XX library: the programs load FTDI's from
# their own folder first, so a virtual chip there would stand in for a real one.
file(GLOB found LIST_DIRECTORIES false "${DIR}/*ftd2xx*" "${DIR}/*FTD2XX*")
if(found)
  message(FATAL_ERROR "D2XX library in the programs' folder: ${found}")
endif()
