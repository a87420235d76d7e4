# orvane_add_test(NAME SOURCES a.cpp b.cpp LIBS lib... [LABELS label] [TIMEOUT seconds])
# Builds one GoogleTest executable and registers each of its tests with ctest,
# under one label at most (gtest_discover_tests passes a list on unescaped).
# Every test executable joins orvane_tests, and those labelled "threads" also
# orvane_threads_tests, so that a sanitizer build compiles only what it runs.
find_package(GTest REQUIRED)
include(GoogleTest)

add_custom_target(orvane_tests)
add_custom_target(orvane_threads_tests)

function(orvane_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  set(properties LABELS "${T_LABELS}")
  if(T_TIMEOUT)
    list(APPEND properties TIMEOUT ${T_TIMEOUT})
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  add_dependencies(orvane_tests ${name})
  if("threads" IN_LIST T_LABELS)
    add_dependencies(orvane_threads_tests ${name})
  endif()
endfunction()
