# The quick-tool pages the configuration tool carries in its archive.
#
#   cfgtool_stage_pages()            (once, in cfgtool/)
#   cfgtool_pages(target symbol)     (for every program that carries them)
#
# The staging folder CFGTOOL_PAGES in the build tree holds cfgtool/ui's pages
# and language tables (without npm's files) and lodash's full build,
# cfgtool/ui/node_modules/lodash/lodash.js, which scripts/deps installs with
# npm ci from cfgtool/ui/package-lock.json. The folder is emptied and filled
# again at build time whenever a source changes, so a file removed from
# cfgtool/ui leaves the archive too. A lodash that is missing, or is not the
# version the lockfile pins, stops the configuration: the archive never goes
# out without it.

function(cfgtool_stage_pages)
  set(ui ${PROJECT_SOURCE_DIR}/cfgtool/ui)
  set(lodash ${ui}/node_modules/lodash)
  set(stage ${CMAKE_CURRENT_BINARY_DIR}/pages)
  set(CFGTOOL_PAGES ${stage} CACHE INTERNAL "the staged pages of the program's archive")
  set(CFGTOOL_PAGES_STAMP ${stage}.stamp CACHE INTERNAL "made when the pages are staged")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${ui}/package-lock.json ${lodash}/package.json)

  file(READ ${ui}/package-lock.json lock)
  string(JSON pinned GET "${lock}" packages node_modules/lodash version)
  if(NOT EXISTS ${lodash}/package.json OR NOT EXISTS ${lodash}/lodash.js)
    message(FATAL_ERROR "lodash ${pinned}, which the quick-tool pages carry, is not installed "
      "in ${ui}/node_modules: run scripts/deps (it installs it with npm ci)")
  endif()
  file(READ ${lodash}/package.json manifest)
  string(JSON installed GET "${manifest}" version)
  if(NOT installed STREQUAL pinned)
    message(FATAL_ERROR "${ui}/node_modules holds lodash ${installed}, but "
      "cfgtool/ui/package-lock.json pins ${pinned}: run scripts/deps (it installs it with npm ci)")
  endif()

  file(GLOB_RECURSE pages CONFIGURE_DEPENDS RELATIVE ${ui} ${ui}/*)
  list(FILTER pages EXCLUDE REGEX "^(node_modules/|package(-lock)?\\.json$)")
  set(copies COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
             COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/langs)
  set(inputs ${lodash}/lodash.js)
  foreach(page IN LISTS pages)
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy ${ui}/${page} ${stage}/${page})
    list(APPEND inputs ${ui}/${page})
  endforeach()
  add_custom_command(OUTPUT ${stage}.stamp
    ${copies}
    COMMAND ${CMAKE_COMMAND} -E copy ${lodash}/lodash.js ${stage}/lodash.js
    COMMAND ${CMAKE_COMMAND} -E touch ${stage}.stamp
    DEPENDS ${inputs}
    COMMENT "Staging the quick-tool pages")
  add_custom_target(cfgtool_pages_stage DEPENDS ${stage}.stamp)
endfunction()

function(cfgtool_pages target symbol)
  sciter_embed_archive(${target} ${CFGTOOL_PAGES} ${symbol} DEPENDS ${CFGTOOL_PAGES_STAMP})
  add_dependencies(${target} cfgtool_pages_stage)
endfunction()
