# How the test executables' own sources are instrumented (tarvik_test_executable). A test
# process starts and ends in time proportional to the sanitizers' global data it registers
# and scans, and redzones (GCC puts them around its own undefined-behaviour records too)
# were three quarters of that data: the test sources' own globals, assertion texts and
# case tables, go without them. Their memory checks are calls into the runtime rather than
# inline sequences, and their locals are not poisoned at the end of each scope: together a
# fifth of the time to compile a test batch. The code under test keeps every check (but in
# the few inline copies the linker may take from a test's object), and a
# test's stack still gets its redzones and use-after-return detection. The test sources
# also go without the undefined-behaviour checks and without line tables (a sanitizer's
# stack names a test's frames by function, the code under test's by line): another
# eighth of the time to compile a test batch.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(TARVIK_TEST_SANITIZE_OPTIONS "SHELL:-mllvm -asan-globals=0" "SHELL:-mllvm -asan-instrumentation-with-call-threshold=0"
    -fno-sanitize-address-use-after-scope -fno-sanitize=undefined -g0)
else()
  set(TARVIK_TEST_SANITIZE_OPTIONS --param=asan-globals=0 --param=asan-instrumentation-with-call-threshold=0
    -fno-sanitize-address-use-after-scope -fno-sanitize=undefined -g0)
endif()

# Precompiled headers: the standard library, Asio and JSON headers that most sources
# include (cmake/precompiled.hpp) are compiled once for all libraries, and once more with
# the test framework for all test executables, instead of once per unity batch. Two sets,
# because a precompiled header is used only with the flags it was made with, and
# libraries are position-independent code (-fPIC) while executables are -fPIE; GCC
# ignores a header made with other flags, which -Winvalid-pch (an error in CI) reports.
# The libraries that build on the component kit, and their tests, get a larger pair that
# adds the engine, kit and platform headers the views include (cmake/precompiled_ui.hpp);
# which set a target gets is decided once every target exists
# (tarvik_assign_precompiled_headers). Otherwise only third-party headers belong in the
# sets: a change to one rebuilds every source.
option(TARVIK_PCH "Share precompiled headers between the libraries and the test executables" ON)
if(TARVIK_PCH)
  # -pthread defines _REENTRANT, which the C library's headers read: every source gets it,
  # as most already do through Threads::Threads, so that one header set fits them all.
  add_compile_options(-pthread)
  set(header ${CMAKE_CURRENT_LIST_DIR}/precompiled.hpp)
  set(ui_header ${CMAKE_CURRENT_LIST_DIR}/precompiled_ui.hpp)
  # The sets declare the JSON reader and writer that platform_base instantiates once
  # (cmake/json_instantiations.hpp).
  add_library(tarvik_precompiled STATIC ${CMAKE_CURRENT_LIST_DIR}/precompiled.cpp)
  target_link_libraries(tarvik_precompiled PRIVATE Boost::headers nlohmann_json::nlohmann_json)
  target_precompile_headers(tarvik_precompiled PRIVATE ${header})
  add_library(tarvik_precompiled_ui OBJECT ${CMAKE_CURRENT_LIST_DIR}/precompiled.cpp)
  target_link_libraries(tarvik_precompiled_ui PRIVATE app_design_components)
  target_include_directories(tarvik_precompiled_ui PRIVATE ${PROJECT_SOURCE_DIR})
  target_precompile_headers(tarvik_precompiled_ui PRIVATE ${ui_header})
  if(TARVIK_TESTS)
    # Object libraries compiled as the test executables are, so that nothing is linked.
    foreach(set tests ui_tests)
      add_library(tarvik_precompiled_${set} OBJECT ${CMAKE_CURRENT_LIST_DIR}/precompiled.cpp)
      set_property(TARGET tarvik_precompiled_${set} PROPERTY POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(tarvik_precompiled_${set} PRIVATE -fPIE)
      target_include_directories(tarvik_precompiled_${set} PRIVATE ${PROJECT_SOURCE_DIR})
      if(TARVIK_SANITIZE)
        target_compile_options(tarvik_precompiled_${set} PRIVATE ${TARVIK_TEST_SANITIZE_OPTIONS})
      endif()
    endforeach()
    target_link_libraries(tarvik_precompiled_tests PRIVATE Boost::headers nlohmann_json::nlohmann_json
      GTest::gmock GTest::gtest)
    target_precompile_headers(tarvik_precompiled_tests PRIVATE ${header} <gmock/gmock.h> <gtest/gtest.h>)
    target_link_libraries(tarvik_precompiled_ui_tests PRIVATE app_design_components engine_headless
      GTest::gmock GTest::gtest)
    target_precompile_headers(tarvik_precompiled_ui_tests PRIVATE ${ui_header} <gmock/gmock.h> <gtest/gtest.h>
      ${PROJECT_SOURCE_DIR}/engine/headless/widget_tester.hpp)
  endif()
endif()

# tarvik_assign_precompiled_headers()
# Called once every target exists: gives each library, and its tests, the precompiled
# headers of the kit's users when it links the kit, directly or through another library
# (the kit's own tests too).
function(tarvik_assign_precompiled_headers)
  if(NOT TARVIK_PCH)
    return()
  endif()
  get_property(libraries GLOBAL PROPERTY TARVIK_PCH_LIBRARIES)
  foreach(library ${libraries})
    tarvik_builds_on_kit(${library} ui)
    set(suffix "")
    if(ui)
      set(suffix _ui)
    endif()
    get_target_property(type ${library} TYPE)
    if(NOT type STREQUAL INTERFACE_LIBRARY)
      target_precompile_headers(${library} REUSE_FROM tarvik_precompiled${suffix})
    endif()
    if(library STREQUAL app_design_components)
      set(suffix _ui)
    endif()
    if(TARGET ${library}_tests)
      target_precompile_headers(${library}_tests REUSE_FROM tarvik_precompiled${suffix}_tests)
    endif()
  endforeach()
endfunction()

# tarvik_builds_on_kit(<target> <result variable>)
function(tarvik_builds_on_kit target result)
  get_property(known GLOBAL PROPERTY TARVIK_ON_KIT_${target} SET)
  if(known)
    get_property(on_kit GLOBAL PROPERTY TARVIK_ON_KIT_${target})
    set(${result} ${on_kit} PARENT_SCOPE)
    return()
  endif()
  set_property(GLOBAL PROPERTY TARVIK_ON_KIT_${target} OFF)
  set(on_kit OFF)
  get_target_property(deps ${target} INTERFACE_LINK_LIBRARIES)
  foreach(dep ${deps})
    if(dep STREQUAL app_design_components)
      set(on_kit ON)
    elseif(TARGET ${dep})
      get_target_property(ours ${dep} TARVIK_LIBRARY)
      if(ours)
        tarvik_builds_on_kit(${dep} on_kit)
      endif()
    endif()
    if(on_kit)
      break()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY TARVIK_ON_KIT_${target} ${on_kit})
  set(${result} ${on_kit} PARENT_SCOPE)
endfunction()

# tarvik_library(<name> [DEPS <targets...>] [TEST_DEPS <targets...>] [SUBDIRS <folders...>])
#
# One library per folder. Sources are the folder's *.cpp files (and those of the listed
# SUBDIRS, for a library that groups its sources in folders) except *_test.cpp and
# *_benchmark.cpp; the tests (*_test.cpp) form one executable <name>_tests whose cases
# CTest discovers before running (tarvik_test_executable).
function(tarvik_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS;SUBDIRS" ${ARGN})
  set(dirs ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(subdir ${ARG_SUBDIRS})
    list(APPEND dirs ${CMAKE_CURRENT_SOURCE_DIR}/${subdir})
  endforeach()
  set(sources)
  set(tests)
  set(benches)
  foreach(dir ${dirs})
    file(GLOB dir_sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    file(GLOB dir_tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
    file(GLOB dir_benches CONFIGURE_DEPENDS ${dir}/*_benchmark.cpp)
    list(APPEND sources ${dir_sources})
    list(APPEND tests ${dir_tests})
    list(APPEND benches ${dir_benches})
  endforeach()
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  if(benches)
    list(REMOVE_ITEM sources ${benches})
  endif()
  if(sources)
    add_library(${name} STATIC ${sources})
    tarvik_pool_large_units(${name} ${sources})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  set_property(TARGET ${name} PROPERTY TARVIK_LIBRARY ON)
  set_property(GLOBAL APPEND PROPERTY TARVIK_PCH_LIBRARIES ${name})
  if(TARVIK_TESTS AND tests)
    add_executable(${name}_tests ${tests})
    tarvik_pool_large_units(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name}_tests PRIVATE
      TARVIK_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/testdata")
    tarvik_test_executable(${name}_tests)
  endif()
endfunction()

# tarvik_pool_large_units(<target> <sources...>)
# A target whose batches are large compiles them in the memory-bounded pool.
function(tarvik_pool_large_units target)
  if(NOT CMAKE_UNITY_BUILD)
    return()
  endif()
  list(LENGTH ARGN count)
  math(EXPR half "${CMAKE_UNITY_BUILD_BATCH_SIZE} / 2")
  if(count GREATER half)
    set_property(TARGET ${target} PROPERTY JOB_POOL_COMPILE tarvik_large_units)
  endif()
endfunction()

# tarvik_benchmark(<name> <sources...> DEPS <targets...>)
function(tarvik_benchmark name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  if(TARVIK_SANITIZE)
    # Figures from a sanitized build mean nothing: there the benchmarks are only compiled,
    # so that they keep up with the code, and linking them is left to the release build.
    add_library(${name} OBJECT ${ARG_UNPARSED_ARGUMENTS})
  else()
    add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# tarvik_test_executable(<target> [GROUP <n>] [SERIAL <regex>])
#
# The settings every test executable shares, and its cases' registration with CTest:
# before testing, CTest lists the cases and runs them in groups of at most
# TARVIK_TEST_GROUP cases of one suite per process (cmake/test_groups_discover.cmake),
# so `ctest -j` spreads the groups over the cores. GROUP sets a smaller group for an
# executable whose cases each take long (the program's road tests); SERIAL names the suites
# whose groups run alone, HEAVY those whose groups count as two jobs (regular expressions
# over the group names).
set(TARVIK_TEST_GROUP 8 CACHE STRING "Most test cases of one suite run in one process")
function(tarvik_test_executable target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "GROUP;SERIAL;HEAVY" "")
  set(group ${TARVIK_TEST_GROUP})
  if(arg_GROUP)
    set(group ${arg_GROUP})
  endif()
  if(TARVIK_SANITIZE)
    # The test sources' own instrumentation (TARVIK_TEST_SANITIZE_OPTIONS, above).
    target_compile_options(${target} PRIVATE ${TARVIK_TEST_SANITIZE_OPTIONS})
  endif()
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT
"if(EXISTS \"$<TARGET_FILE:${target}>\")
  if(NOT EXISTS \"${base}_groups.cmake\" OR
     NOT \"${base}_groups.cmake\" IS_NEWER_THAN \"$<TARGET_FILE:${target}>\" OR
     NOT \"${base}_groups.cmake\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\" OR
     NOT \"${base}_groups.cmake\" IS_NEWER_THAN [==[${PROJECT_SOURCE_DIR}/cmake/test_groups_discover.cmake]==])
    set(TEST_EXECUTABLE [==[$<TARGET_FILE:${target}>]==])
    set(TEST_WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
    set(TEST_ENVIRONMENT [==[TARVIK_SOURCE_DIR=${PROJECT_SOURCE_DIR}]==])
    set(MAX_CASES ${group})
    set(SERIAL_SUITES [==[${arg_SERIAL}]==])
    set(HEAVY_SUITES [==[${arg_HEAVY}]==])
    set(CTEST_FILE [==[${base}_groups.cmake]==])
    include([==[${PROJECT_SOURCE_DIR}/cmake/test_groups_discover.cmake]==])
  endif()
  include(\"${base}_groups.cmake\")
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
