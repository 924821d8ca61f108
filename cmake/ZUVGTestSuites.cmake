# Run after a test program is built (cmake -P): lists its tests and writes a
# CTest file with one test, "<Program>", that runs all of its suites in one
# process. Starting a test program costs more than most of its tests: it loads
# some two hundred libraries, and under the sanitizers their relocations, then
# the exit checks. A serial program (its suites keep real time) gets one test
# per suite instead, "<Program>.<Suite>", so that a suite that missed its time
# on a busy machine is repeated alone.
#
# Variables: TEST_EXECUTABLE, TEST_PROGRAM (its target name), CTEST_FILE (the
# file written), WORKING_DIR, BINARY_DIR (the build folder, for the test
# roots), SERIAL (true: the suites run alone), OWN_PROCESS_SUITES (suites,
# comma separated, that each run in a process of their own, "<Program>.<Suite>").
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
# COST: a new build folder without measured times starts the larger tests first.
function(add_one name filter timeout cost)
  string(APPEND content
    "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==] "
    "TIMEOUT ${timeout} COST ${cost} ENVIRONMENT [==[${environment}]==]")
  if(SERIAL)
    string(APPEND content " RUN_SERIAL TRUE LABELS serial")
  endif()
  string(APPEND content ")\n")
  set(content "${content}" PARENT_SCOPE)
endfunction()
# Each test keeps the five minutes it had as a process of its own, up to an
# hour for the process.
function(timeout_for count out)
  math(EXPR timeout "300 * ${count}")
  if(timeout GREATER 3600)
    set(timeout 3600)
  endif()
  set(${out} ${timeout} PARENT_SCOPE)
endfunction()
string(REPLACE "," ";" own_process_suites "${OWN_PROCESS_SUITES}")
set(grouped_filter "")
set(grouped_count 0)
foreach(suite IN LISTS suites)
  list(LENGTH tests_${suite} count)
  if(SERIAL OR suite IN_LIST own_process_suites)
    timeout_for(${count} timeout)
    add_one("${TEST_PROGRAM}.${suite}" "${suite}.*" ${timeout} ${count})
  else()
    if(grouped_filter)
      string(APPEND grouped_filter ":")
    endif()
    string(APPEND grouped_filter "${suite}.*")
    math(EXPR grouped_count "${grouped_count} + ${count}")
  endif()
endforeach()
if(grouped_filter)
  timeout_for(${grouped_count} timeout)
  add_one("${TEST_PROGRAM}" "${grouped_filter}" ${timeout} ${grouped_count})
endif()
file(WRITE "${CTEST_FILE}" "${content}")
