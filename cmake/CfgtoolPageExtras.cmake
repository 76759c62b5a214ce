# The quick-tool pages' language tables and lodash, staged into the folder
# that the program's page archive is packed from:
#
#   cfgtool_stage_page_extras(folder)
#
# copies the tables cfgtool/ui/langs/<name>.js to folder/langs/ and lodash's
# full build (cfgtool/ui/node_modules/lodash/lodash.js, which scripts/deps
# installs with npm ci from cfgtool/ui/package-lock.json) to folder/lodash.js.
# The copies are made when CMake configures, and CMake configures again when
# a source changes, so a glob of the folder (sciter_embed_archive) sees them.
# A lodash that is missing, or is not the version the lockfile pins, stops
# the configuration: the archive never goes out without it.

# The language tables, named for the locale (lower case) or the language.
set(CFGTOOL_LANGUAGE_TABLES ar-sa de-de en es-es_tradnl fr-fr it-it ja ko pl pt ru tr-tr uk-ua
  vi-vn zh-hk zh)

function(cfgtool_stage_page_extras folder)
  set(ui ${PROJECT_SOURCE_DIR}/cfgtool/ui)
  set(lodash ${ui}/node_modules/lodash)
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

  foreach(table IN LISTS CFGTOOL_LANGUAGE_TABLES)
    configure_file(${ui}/langs/${table}.js ${folder}/langs/${table}.js COPYONLY)
  endforeach()
  configure_file(${lodash}/lodash.js ${folder}/lodash.js COPYONLY)
endfunction()
