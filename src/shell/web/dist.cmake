# Puts the game's bundle together in the folder maze-server serves (cmake -P, from the target
# maze_web_dist of install.cmake): the page as index.html, its scripts, style sheet, WebAssembly
# and sounds, the manifest, the worker's registration, the icons (drawn by the native maze-icons)
# and the worker, which names the build by a hash of all the other files and carries each file's
# hash.
#   -DSOURCE=src/shell/web -DBUNDLE=<the bundle's build folder> -DDIST=<out> -DICONS=<maze-icons>
foreach(var SOURCE BUNDLE DIST ICONS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "dist.cmake: ${var} is not set")
  endif()
endforeach()
if(NOT EXISTS "${BUNDLE}/game.html")
  message(FATAL_ERROR "maze_web_dist: no ${BUNDLE}/game.html: the game's page is not built")
endif()
if(NOT EXISTS "${ICONS}")
  message(FATAL_ERROR "maze_web_dist: no icon tool at ${ICONS}; build it first "
                      "(cmake --build --preset release --target maze-icons) or set MAZE_ICON_TOOL")
endif()

# Made anew beside the old folder and swapped in, so a half-made folder is never served.
set(next "${DIST}.next")
file(REMOVE_RECURSE "${next}")
file(MAKE_DIRECTORY "${next}")
file(COPY_FILE "${BUNDLE}/game.html" "${next}/index.html")
file(GLOB parts LIST_DIRECTORIES false "${BUNDLE}/*.js" "${BUNDLE}/*.wasm" "${BUNDLE}/*.data"
     "${BUNDLE}/*.css")
foreach(part ${parts})
  get_filename_component(name "${part}" NAME)
  # The test bundles (the scenario, the drawing shots) are no part of the game.
  if(NOT name MATCHES "^maze_web_(scenario|shots)[.]")
    file(COPY_FILE "${part}" "${next}/${name}")
  endif()
endforeach()
# The sounds the page fetches ("sounds/<key>.wav"), where the bundle has them.
file(GLOB sounds LIST_DIRECTORIES false "${BUNDLE}/sounds/*.wav")
if(sounds)
  file(MAKE_DIRECTORY "${next}/sounds")
  foreach(sound ${sounds})
    get_filename_component(name "${sound}" NAME)
    file(COPY_FILE "${sound}" "${next}/sounds/${name}")
  endforeach()
endif()
file(COPY_FILE "${SOURCE}/install.js" "${next}/install.js")
file(COPY_FILE "${SOURCE}/manifest.webmanifest" "${next}/manifest.webmanifest")
execute_process(COMMAND "${ICONS}" "${next}/icons" RESULT_VARIABLE drawn)
if(NOT drawn EQUAL 0)
  message(FATAL_ERROR "maze_web_dist: ${ICONS} failed (${drawn})")
endif()

file(GLOB_RECURSE kept LIST_DIRECTORIES false RELATIVE "${next}" "${next}/*")
list(SORT kept)
set(entries "")
set(manifest "")
foreach(name ${kept})
  file(SHA256 "${next}/${name}" sum)
  string(APPEND manifest "${name} ${sum}\n")
  list(APPEND entries "{\"url\": \"${name}\", \"sha256\": \"${sum}\"}")
endforeach()
string(SHA256 version "${manifest}")
string(SUBSTRING "${version}" 0 16 MAZE_WEB_VERSION)
list(JOIN entries ",\n  " joined)
set(MAZE_WEB_FILES "[\n  ${joined}\n]")
configure_file("${SOURCE}/sw.js" "${next}/sw.js" @ONLY)
file(WRITE "${next}/version.txt" "${MAZE_WEB_VERSION}\n")

file(REMOVE_RECURSE "${DIST}")
file(RENAME "${next}" "${DIST}")
message(STATUS "maze_web_dist: build ${MAZE_WEB_VERSION}, ${DIST}")
