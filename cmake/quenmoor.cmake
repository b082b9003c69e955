# quenmoor_library(name folder): a static library of every .cpp under the folder. A folder with
# no sources yet still gets a library (from an empty generated file), so the tree configures at
# every stage.
function(quenmoor_library name folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    set(sources ${CMAKE_BINARY_DIR}/empty_${name}.cpp)
    file(WRITE ${sources} "// no sources yet\n")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

# quenmoor_test(name folder libs...): one GoogleTest executable of every *_test.cpp in a test folder,
# linked with the given libraries, and one CTest entry per test suite in it, which runs the suite's
# tests in one process: a process per test cost more than most tests, and a fixture's tests can
# share what is slow to start. The entries are listed after each build (cmake/gtest_suites.cmake)
# and named folder.Suite; ctest -R '^pyxel_ui.Suite$' runs a suite, and the executable runs one
# test: build/tests/pyxel_ui_tests --gtest_filter='Suite.Name'.
function(quenmoor_test name folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE QUENMOOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set(suites ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${name}> -D PREFIX=${folder}
                             -D CTEST_FILE=${suites}
                             -D WORKING_DIRECTORY=${CMAKE_SOURCE_DIR} -D SOURCE_DIR=${CMAKE_SOURCE_DIR}
                             -P ${CMAKE_SOURCE_DIR}/cmake/gtest_suites.cmake
                     BYPRODUCTS ${suites} VERBATIM)
  # Until the executable is built, one entry that fails and says so.
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include} "if(EXISTS [=[${suites}]=])\n  include([=[${suites}]=])\nelse()\n"
                        "  add_test([=[${name}_NOT_BUILT]=] [=[${name}_NOT_BUILT]=])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()
