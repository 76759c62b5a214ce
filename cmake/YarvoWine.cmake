# Windows programs under Wine, for the tests labelled `windows`.
#
#   yarvo_add_wine_test(NAME name COMMAND program.exe [args...])
#
# Every such test needs the fixture `yarvo_wine`: one Wine prefix per build
# folder (${CMAKE_BINARY_DIR}/wine-prefix, null graphics driver), created by
# a setup test and left behind by a cleanup test that ends the wine server.
set(YARVO_WINE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/yarvo-wine)
set(YARVO_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)

function(yarvo_wine_fixture)
  # Once per build: test names are scoped by folder, the fixture is not.
  get_property(defined GLOBAL PROPERTY YARVO_WINE_FIXTURE_DEFINED)
  if(defined)
    return()
  endif()
  set_property(GLOBAL PROPERTY YARVO_WINE_FIXTURE_DEFINED TRUE)
  add_test(NAME yarvo_wine_prefix COMMAND ${YARVO_WINE_SCRIPT} ${YARVO_WINE_PREFIX} init)
  set_tests_properties(yarvo_wine_prefix PROPERTIES FIXTURES_SETUP yarvo_wine LABELS windows TIMEOUT 300)
  add_test(NAME yarvo_wine_stop COMMAND ${YARVO_WINE_SCRIPT} ${YARVO_WINE_PREFIX} stop)
  set_tests_properties(yarvo_wine_stop PROPERTIES FIXTURES_CLEANUP yarvo_wine LABELS windows)
endfunction()

function(yarvo_add_wine_test)
  cmake_parse_arguments(W "" "NAME" "COMMAND" ${ARGN})
  yarvo_wine_fixture()
  add_test(NAME ${W_NAME} COMMAND ${YARVO_WINE_SCRIPT} ${YARVO_WINE_PREFIX} run ${W_COMMAND})
  set_tests_properties(${W_NAME} PROPERTIES FIXTURES_REQUIRED yarvo_wine LABELS windows TIMEOUT 120)
endfunction()
