# Run by CTest before testing (see tarvik_add_test_groups): lists the cases of one test
# executable and writes one CTest test per group of cases into CTEST_FILE.
#
# A suite is a test suite with the instances of a typed suite ("Suite/0", "Suite/1", …)
# together. A group is one or more whole suites, or a part of a large one, of at most
# MAX_CASES cases, and runs in one process: a sanitized test process takes up to a second
# to start and end, which was most of the test time when every case or every suite had
# a process of its own. Disabled cases are left out, as the test executable itself
# leaves them out.
cmake_minimum_required(VERSION 3.25)

execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listing}\n${listing_errors}")
endif()

set(group_keys)
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
foreach(line IN LISTS lines)
  # Drop the "  # GetParam() = …" and "  # TypeParam = …" remarks.
  string(REGEX REPLACE "  #.*$" "" line "${line}")
  if(line MATCHES "^  +([^ ]+)")
    set(case "${CMAKE_MATCH_1}")
    if(suite STREQUAL "" OR case MATCHES "^DISABLED_" OR suite MATCHES "(^|/)DISABLED_")
      continue()
    endif()
    string(REGEX REPLACE "/[0-9]+$" "" key "${suite}")
    string(MAKE_C_IDENTIFIER "${key}" var)
    if(NOT DEFINED cases_${var})
      list(APPEND group_keys "${key}")
      set(cases_${var})
    endif()
    list(APPEND cases_${var} "${suite}.${case}")
  elseif(line MATCHES "^([^ ]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^[^ ]")
    set(suite "")
  endif()
endforeach()

set(content "")
macro(emit_group name filter)
  # Groups named by SERIAL_SUITES run alone, with the whole machine to themselves.
  set(serial "")
  if(NOT "${SERIAL_SUITES}" STREQUAL "" AND "${name}" MATCHES "${SERIAL_SUITES}")
    set(serial " RUN_SERIAL TRUE")
  elseif(NOT "${HEAVY_SUITES}" STREQUAL "" AND "${name}" MATCHES "${HEAVY_SUITES}")
    # Groups named by HEAVY_SUITES run several processes of their own (the program, its
    # browser, devcloud, an X server): each takes two of `ctest -j`'s places, so that a
    # small machine does not run more of them at once than it can keep up with.
    set(serial " PROCESSORS 2")
  endif()
  string(APPEND content
    "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
    " ENVIRONMENT [==[${TEST_ENVIRONMENT}]==]${serial}"
    # A filter that matches nothing would pass without running anything.
    " FAIL_REGULAR_EXPRESSION [==[Running 0 tests]==])\n")
endmacro()

# Small suites that follow each other share a process, up to MAX_CASES cases, named
# after all of them ("A+B+C"); a larger suite is split into equal parts ("Suite#1", …),
# so that no part is a lone leftover case.
set(bundle_name "")
set(bundle_filter "")
set(bundle_count 0)
foreach(key IN LISTS group_keys)
  string(MAKE_C_IDENTIFIER "${key}" var)
  list(LENGTH cases_${var} count)
  list(JOIN cases_${var} ":" suite_filter)
  if(count LESS_EQUAL MAX_CASES)
    math(EXPR together "${bundle_count} + ${count}")
    if(bundle_count GREATER 0 AND together GREATER MAX_CASES)
      emit_group("${bundle_name}" "${bundle_filter}")
      set(bundle_name "")
      set(bundle_filter "")
      set(bundle_count 0)
    endif()
    if(bundle_count EQUAL 0)
      set(bundle_name "${key}")
      set(bundle_filter "${suite_filter}")
    else()
      string(APPEND bundle_name "+${key}")
      string(APPEND bundle_filter ":${suite_filter}")
    endif()
    math(EXPR bundle_count "${bundle_count} + ${count}")
    continue()
  endif()
  math(EXPR parts "(${count} + ${MAX_CASES} - 1) / ${MAX_CASES}")
  math(EXPR per_part "(${count} + ${parts} - 1) / ${parts}")
  set(part 1)
  set(filter "")
  set(in_part 0)
  set(index 0)
  foreach(case IN LISTS cases_${var})
    if(filter STREQUAL "")
      set(filter "${case}")
    else()
      string(APPEND filter ":${case}")
    endif()
    math(EXPR in_part "${in_part} + 1")
    math(EXPR index "${index} + 1")
    if(in_part EQUAL per_part OR index EQUAL count)
      emit_group("${key}#${part}" "${filter}")
      math(EXPR part "${part} + 1")
      set(filter "")
      set(in_part 0)
    endif()
  endforeach()
endforeach()
if(bundle_count GREATER 0)
  emit_group("${bundle_name}" "${bundle_filter}")
endif()
file(WRITE "${CTEST_FILE}" "${content}")
