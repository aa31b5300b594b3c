# The platform-free core: one static library per layer, lowest first. Each layer's sources are
# compiled against an include root of its own (build/layers/<layer>, symbolic links to the
# layer's headers under src/) and the roots of the layers it links, so an include that runs back
# up a layer finds no header and does not build. `mazecore` links them all.
#
# A second configure (another front end) includes this file and calls maze_add_core(); its
# targets link `mazecore`, and MAZE_CORE_LAYERS names the layer libraries (for options that
# apply to the core's own objects, e.g. coverage instrumentation).
#
# The layers above the pure game: `app` (src/app: the components, the scene flow and the
# controller that owns them), `screens` (src/screens and the play scenes of src/game: board,
# play, play_scenes, result, select, which use app components) and `root` (src/root: builds every
# registered scene, the play and the board). The root includes each scene's header from a list
# generated from the registry's rows (maze_scene_headers), so a new screen is its file and a row.

set(MAZE_CORE_DIR ${CMAKE_CURRENT_LIST_DIR}/../src)
cmake_path(NORMAL_PATH MAZE_CORE_DIR)

# maze_core_layer(<layer> ENTRIES <dir or file stem under src/>... [LINKS <target>...])
function(maze_core_layer layer)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ENTRIES;LINKS")
  set(sources)
  set(headers)
  foreach(entry ${arg_ENTRIES})
    if(IS_DIRECTORY ${MAZE_CORE_DIR}/${entry})
      file(GLOB_RECURSE s CONFIGURE_DEPENDS ${MAZE_CORE_DIR}/${entry}/*.cpp)
      file(GLOB_RECURSE h CONFIGURE_DEPENDS ${MAZE_CORE_DIR}/${entry}/*.h)
    else()
      file(GLOB s CONFIGURE_DEPENDS ${MAZE_CORE_DIR}/${entry}.cpp)
      file(GLOB h CONFIGURE_DEPENDS ${MAZE_CORE_DIR}/${entry}.h)
    endif()
    list(APPEND sources ${s})
    list(APPEND headers ${h})
  endforeach()
  set(root ${CMAKE_BINARY_DIR}/layers/${layer})
  file(REMOVE_RECURSE ${root})
  foreach(h ${headers})
    file(RELATIVE_PATH rel ${MAZE_CORE_DIR} ${h})
    get_filename_component(dir ${root}/${rel} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${h} ${root}/${rel} SYMBOLIC)
  endforeach()
  set(target maze${layer})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${root})
    target_link_libraries(${target} PUBLIC ${arg_LINKS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${root})
    target_link_libraries(${target} INTERFACE ${arg_LINKS})
  endif()
  set(MAZE_CORE_LAYERS ${MAZE_CORE_LAYERS} ${target} PARENT_SCOPE)
endfunction()

# The registered scenes' headers, one #include each, read from the rows of app/scene_registry.h
# into <dir>/root/scene_headers.h; editing the registry configures again.
function(maze_scene_headers dir)
  set(registry ${MAZE_CORE_DIR}/app/scene_registry.h)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${registry})
  file(READ ${registry} text)
  # (A match must not end in the rows' backslash, which would join list elements.)
  string(REGEX MATCHALL "\n  X\\([^\n\\]*" rows "${text}")
  string(REGEX MATCHALL "\n  X\\([^\n]*\"[A-Za-z0-9_/]+\\.h\"\\)" found "${text}")
  list(LENGTH rows nrows)
  list(LENGTH found nfound)
  if(nrows EQUAL 0 OR NOT nrows EQUAL nfound)
    message(FATAL_ERROR "${registry}: ${nrows} scene rows, ${nfound} of them ending in a header")
  endif()
  set(content "// Generated from app/scene_registry.h by cmake/core.cmake.\n#pragma once\n")
  set(seen)
  foreach(row ${found})
    string(REGEX MATCH "\"([A-Za-z0-9_/]+\\.h)\"\\)$" _ "${row}")
    set(header ${CMAKE_MATCH_1})
    if(NOT EXISTS ${MAZE_CORE_DIR}/${header})
      message(FATAL_ERROR "${registry}: no src/${header} for the row:${row}")
    endif()
    if(NOT header IN_LIST seen)
      list(APPEND seen ${header})
      string(APPEND content "#include \"${header}\"\n")
    endif()
  endforeach()
  file(CONFIGURE OUTPUT ${dir}/root/scene_headers.h CONTENT "${content}" @ONLY)
endfunction()

function(maze_add_core)
  set(MAZE_CORE_LAYERS)
  maze_core_layer(platform ENTRIES platform)
  maze_core_layer(ui ENTRIES ui LINKS mazeplatform)
  maze_core_layer(rules ENTRIES rules)
  # The art every front end draws through the painter interface (ui/painter.h).
  maze_core_layer(art ENTRIES art LINKS mazeui mazerules)
  maze_core_layer(storage ENTRIES storage LINKS mazeplatform SQLite::SQLite3)
  maze_core_layer(net ENTRIES net LINKS mazeplatform mazerules pugixml::pugixml)
  maze_core_layer(game ENTRIES game/maze_generator game/slide_rule LINKS mazeplatform)
  maze_core_layer(app ENTRIES app LINKS mazeui mazeplatform mazerules mazestorage mazenet mazegame)
  maze_core_layer(screens
    ENTRIES screens game/board game/play game/play_scenes game/result game/select
    LINKS mazeapp mazegame)
  maze_core_layer(root ENTRIES root LINKS mazescreens)
  maze_scene_headers(${CMAKE_BINARY_DIR}/generated)
  target_include_directories(mazeroot PRIVATE ${CMAKE_BINARY_DIR}/generated)
  add_library(mazecore INTERFACE)
  target_link_libraries(mazecore INTERFACE ${MAZE_CORE_LAYERS})
  set(MAZE_CORE_LAYERS ${MAZE_CORE_LAYERS} PARENT_SCOPE)
endfunction()
