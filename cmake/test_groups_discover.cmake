# Run by CTest before testing (see tarvik_add_test_groups): lists the cases of one test
# executable and writes one CTest test per group of cases into CTEST_FILE.
#
# A group is a test suite (the instances of a typed suite, "Suite/0", "Suite/1", …,
# together), split into parts of at most MAX_CASES cases. Each group runs in one
# process: a sanitized test process takes about half a second to start and end, which
# was most of the test time when every case had a process of its own. Disabled cases
# are left out, as the test executable itself leaves them out.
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
foreach(key IN LISTS group_keys)
  string(MAKE_C_IDENTIFIER "${key}" var)
  list(LENGTH cases_${var} count)
  math(EXPR parts "(${count} + ${MAX_CASES} - 1) / ${MAX_CASES}")
  # Equal parts, so that no part is a lone leftover case.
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
      if(parts EQUAL 1)
        set(name "${key}")
      else()
        set(name "${key}#${part}")
      endif()
      string(APPEND content
        "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
        " ENVIRONMENT [==[${TEST_ENVIRONMENT}]==]"
        # A filter that matches nothing would pass without running anything.
        " FAIL_REGULAR_EXPRESSION [==[Running 0 tests]==])\n")
      math(EXPR part "${part} + 1")
      set(filter "")
      set(in_part 0)
    endif()
  endforeach()
endforeach()
file(WRITE "${CTEST_FILE}" "${content}")
