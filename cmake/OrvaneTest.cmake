# orvane_add_test(NAME SOURCES a.cpp b.cpp LIBS lib... [LABELS label] [TIMEOUT seconds] [FIXTURE name]
#                 [RESOURCE_LOCK name])
# Builds one GoogleTest executable and registers each of its tests with ctest,
# under one label at most: gtest_discover_tests passes its properties on as
# an unquoted list, so a list value would split and an empty one vanish,
# shifting every name and value after it.
# TIMEOUT, 30 s unless given, bounds each of its tests (ctest runs every one
# in a process of its own): about five times the slowest one's run under the
# slowest sanitizer, or more where a busy disk has been seen to slow it. A
# watchdog names the test that outlives nine tenths of it, and ctest starts
# the tests of longer deadlines first (their COST), so that a long test does
# not start last and hold up the end of a parallel run where no earlier
# run's times are known. FIXTURE names the ctest fixture that every test of
# it needs; RESOURCE_LOCK a resource its tests hold one at a time.
# Every test executable joins orvane_tests, and those labelled "threads" also
# orvane_threads_tests, so that a sanitizer build compiles only what it runs.
find_package(GTest REQUIRED)
include(GoogleTest)

add_library(orvane_test_watchdog OBJECT ${PROJECT_SOURCE_DIR}/tests/support/watchdog.cpp)
target_link_libraries(orvane_test_watchdog PRIVATE GTest::gtest)

add_custom_target(orvane_tests)
add_custom_target(orvane_threads_tests)

function(orvane_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT;FIXTURE;RESOURCE_LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 30)
  endif()
  list(LENGTH T_LABELS nLabels)
  if(nLabels GREATER 1)
    message(FATAL_ERROR "orvane_add_test(${name}): one label at most, not ${T_LABELS}")
  endif()
  set(properties TIMEOUT ${T_TIMEOUT} COST ${T_TIMEOUT} ENVIRONMENT ORVANE_TEST_TIMEOUT=${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND properties LABELS ${T_LABELS})
  endif()
  if(T_FIXTURE)
    list(APPEND properties FIXTURES_REQUIRED ${T_FIXTURE})
  endif()
  if(T_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  add_executable(${name} ${T_SOURCES} $<TARGET_OBJECTS:orvane_test_watchdog>)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  add_dependencies(orvane_tests ${name})
  if("threads" IN_LIST T_LABELS)
    add_dependencies(orvane_threads_tests ${name})
  endif()
endfunction()
