# Run after each build of a test executable (cmake -P): writes CTEST_FILE with one CTest entry per
# GoogleTest suite of TEST_EXECUTABLE, named PREFIX.Suite and running all its tests in one process:
# the prefix, the test folder the executable is made of, keeps apart suites of one name in two
# executables. Arguments: TEST_EXECUTABLE, PREFIX, CTEST_FILE, WORKING_DIRECTORY, SOURCE_DIR.
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKING_DIRECTORY}"
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}${errors}")
endif()

# The listing names each suite on a line of its own, "Suite." (a typed or parameterized one with
# a comment after it), and its tests indented below.
string(REPLACE "\n" ";" lines "${listing}")
set(entries "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.( +#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    set(entry "${PREFIX}.${suite}")
    string(APPEND entries
           "add_test([=[${entry}]=] [=[${TEST_EXECUTABLE}]=] [=[--gtest_filter=${suite}.*]=])\n"
           "set_tests_properties([=[${entry}]=] PROPERTIES WORKING_DIRECTORY [=[${WORKING_DIRECTORY}]=]"
           " ENVIRONMENT [=[QUENMOOR_SOURCE_DIR=${SOURCE_DIR}]=])\n")
  endif()
endforeach()
if(entries STREQUAL "")
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test suite:\n${listing}")
endif()
file(WRITE "${CTEST_FILE}" "${entries}")
