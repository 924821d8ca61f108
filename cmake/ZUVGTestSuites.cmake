# Run after a test program is built (cmake -P): lists its tests and writes a
# CTest file with one test per GoogleTest suite, "<Program>.<Suite>", which
# runs the suite's tests in one process. A process per test cost more than
# most tests (loading the suite's libraries, and under the sanitizers their
# start-up and exit checks), and a suite's tests share their fixture anyway.
#
# Variables: TEST_EXECUTABLE, TEST_PROGRAM (its target name), CTEST_FILE (the
# file written), WORKING_DIR, BINARY_DIR (the build folder, for the test
# roots), SERIAL (true: the suites run alone), PER_TEST_SUITES (suites, comma
# separated, that get a process per test instead).
cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKING_DIR}"
                OUTPUT_VARIABLE listed ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listed}\n${errors}")
endif()

# Parameters in the listing's comments may hold list separators.
string(REPLACE ";" "," listed "${listed}")
string(REPLACE "[" "(" listed "${listed}")
string(REPLACE "]" ")" listed "${listed}")
string(REPLACE "\n" ";" lines "${listed}")

set(suites)
set(suite)
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    # A disabled suite only runs when a test starts it as a child process.
    if(suite MATCHES "^DISABLED_" OR suite MATCHES "/DISABLED_")
      set(suite)
    endif()
  elseif(suite AND line MATCHES "^  ([A-Za-z0-9_/]+)")
    set(test "${CMAKE_MATCH_1}")
    if(NOT test MATCHES "^DISABLED_")
      if(NOT DEFINED tests_${suite})
        list(APPEND suites "${suite}")
      endif()
      list(APPEND tests_${suite} "${test}")
    endif()
  endif()
endforeach()

set(environment
    "ZUV_TEST_BINARY_DIR=${BINARY_DIR}"
    "ZUV_USER_ROOT=${BINARY_DIR}/test-roots/user"
    "ZUV_SYSTEM_ROOT=${BINARY_DIR}/test-roots/system")
set(content "")
function(add_one name filter timeout)
  string(APPEND content
    "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==] "
    "TIMEOUT ${timeout} ENVIRONMENT [==[${environment}]==]")
  if(SERIAL)
    string(APPEND content " RUN_SERIAL TRUE LABELS serial")
  endif()
  string(APPEND content ")\n")
  set(content "${content}" PARENT_SCOPE)
endfunction()
string(REPLACE "," ";" per_test_suites "${PER_TEST_SUITES}")
foreach(suite IN LISTS suites)
  if(suite IN_LIST per_test_suites)
    # A suite whose tests need a process each: "<program>.<suite>.<test>".
    foreach(test IN LISTS tests_${suite})
      add_one("${TEST_PROGRAM}.${suite}.${test}" "${suite}.${test}" 300)
    endforeach()
  else()
    # Each test keeps the five minutes it had as a process of its own, up to
    # an hour for the suite.
    list(LENGTH tests_${suite} count)
    math(EXPR timeout "300 * ${count}")
    if(timeout GREATER 3600)
      set(timeout 3600)
    endif()
    add_one("${TEST_PROGRAM}.${suite}" "${suite}.*" ${timeout})
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${content}")
