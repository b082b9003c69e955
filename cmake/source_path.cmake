# CMake cannot take ";", '"' or "#" in the source or build path: its lists split at ";", and
# the generated build files break on the other two. Refused here with the reason, before anything
# fails further on for it.
foreach(path IN ITEMS "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}")
  if(path MATCHES "[;\"#]")
    message(FATAL_ERROR "The path \"${path}\" holds one of the characters ; \" #, which CMake cannot "
                        "take in a source or build path. Move the checkout (or the build folder) "
                        "to a path without them.")
  endif()
endforeach()
