# Test helpers shared by every directory's tests.
if(BUILD_TESTING)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
  # GoogleTest's headers, compiled once and reused by every test target (a quarter of the
  # debug build's time).
  add_library(test_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/test_pch.cpp)
  target_link_libraries(test_pch PRIVATE GTest::gmock)
  target_precompile_headers(test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
endif()

# project_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABELS l1 l2])
# Builds one GoogleTest executable and registers each of its cases with CTest.
function(project_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/test_environment.cpp)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/cmake/test_environment.cpp TARGET_DIRECTORY ${name} PROPERTIES
    COMPILE_DEFINITIONS "TEST_PROJECT_SOURCE_DIR=\"${PROJECT_SOURCE_DIR}\";TEST_PROJECT_BINARY_DIR=\"${PROJECT_BINARY_DIR}\"")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  target_precompile_headers(${name} REUSE_FROM test_pch)
  set(props TIMEOUT 300)
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ${props})
endfunction()
