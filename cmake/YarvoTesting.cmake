# Test helpers shared by every test folder.
#
#   yarvo_add_gtest(NAME name LABELS unit|e2e|gui|windows|threads
#                   SOURCES a.cpp ... LIBS lib ...)
#
# builds one GoogleTest binary and registers each of its test cases with CTest,
# under the given labels. Every test process gets a fresh machine folder from
# the shared test main (tests/support).
include(GoogleTest)
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)

function(yarvo_add_gtest)
  cmake_parse_arguments(T "" "NAME" "LABELS;SOURCES;LIBS" ${ARGN})
  # gtest_discover_tests cannot carry a list of labels to the test cases:
  # one label per binary.
  list(LENGTH T_LABELS label_count)
  if(NOT label_count EQUAL 1)
    message(FATAL_ERROR "${T_NAME}: give exactly one label")
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} yarvo_test_main GTest::gtest GTest::gmock Threads::Threads)
  list(FIND T_LABELS threads is_threads)
  if(NOT is_threads EQUAL -1)
    # the ThreadSanitizer pass builds only these
    if(NOT TARGET threads_tests)
      add_custom_target(threads_tests)
    endif()
    add_dependencies(threads_tests ${T_NAME})
  endif()
  # gui tests find their display because scripts/test runs ctest under xvfb-run.
  # They share its one pointer and keyboard focus (input is played through
  # XTest), so they run one at a time.
  set(lock)
  list(FIND T_LABELS gui is_gui)
  if(NOT is_gui EQUAL -1)
    set(lock RESOURCE_LOCK x_display)
  endif()
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS ${T_LABELS} ${lock}
    DISCOVERY_TIMEOUT 60)
endfunction()
