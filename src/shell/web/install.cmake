# The installable game: build/web/dist is the folder maze-server serves (--web-root), put
# together by the target maze_web_dist (not built by default: it needs the native icon tool).
set(MAZE_WEB_DIST ${CMAKE_BINARY_DIR}/dist)
set(MAZE_ICON_TOOL ${CMAKE_SOURCE_DIR}/build/release/src/shell/qt/maze-icons
    CACHE FILEPATH "The native maze-icons that draws the web build's icons")
add_custom_target(maze_web_dist
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_CURRENT_SOURCE_DIR}
          -DBUNDLE=${CMAKE_CURRENT_BINARY_DIR} -DDIST=${MAZE_WEB_DIST} -DICONS=${MAZE_ICON_TOOL}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/dist.cmake
  COMMENT "The game's bundle in ${MAZE_WEB_DIST}"
  VERBATIM)

# After everything this folder builds but the test bundles, whatever its targets are named.
function(maze_web_dist_depends)
  get_property(targets DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE" AND NOT t MATCHES "^maze_web_(scenario|shots)$")
      add_dependencies(maze_web_dist ${t})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL maze_web_dist_depends)
