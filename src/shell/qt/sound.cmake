# Sound playback for the Qt shell. include() this after mazeshell and maze are defined:
# adds QtSound to mazeshell, links Qt Multimedia and copies the WAVs to <dir of maze>/sounds,
# where QtSound looks first (then in the source tree's assets/sounds).
find_package(Qt6 REQUIRED COMPONENTS Multimedia)
get_filename_component(MAZE_SOUND_SRC ${CMAKE_CURRENT_LIST_DIR}/../../../assets/sounds ABSOLUTE)

target_sources(mazeshell PRIVATE ${CMAKE_CURRENT_LIST_DIR}/qt_sound.cpp)
target_link_libraries(mazeshell PUBLIC Qt6::Multimedia)
target_compile_definitions(mazeshell PRIVATE MAZE_SOUND_DIR="${MAZE_SOUND_SRC}")

set(MAZE_SOUND_NAMES BgmMain SeTap SeDecide)
set(MAZE_SOUND_OUT ${CMAKE_CURRENT_BINARY_DIR}/sounds)
set(MAZE_SOUND_COPIES "")
foreach(name ${MAZE_SOUND_NAMES})
  add_custom_command(
    OUTPUT ${MAZE_SOUND_OUT}/${name}.wav
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MAZE_SOUND_OUT}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${MAZE_SOUND_SRC}/${name}.wav
            ${MAZE_SOUND_OUT}/${name}.wav
    DEPENDS ${MAZE_SOUND_SRC}/${name}.wav
    COMMENT "Copying ${name}.wav next to maze")
  list(APPEND MAZE_SOUND_COPIES ${MAZE_SOUND_OUT}/${name}.wav)
endforeach()
add_custom_target(maze_sounds ALL DEPENDS ${MAZE_SOUND_COPIES})
if(TARGET maze)
  add_dependencies(maze maze_sounds)
endif()

# The synthesiser that made the WAVs: built so it keeps compiling; run on demand to rewrite them.
add_executable(maze_synth ${MAZE_SOUND_SRC}/synth.cpp)
add_custom_target(maze_sounds_regenerate
  COMMAND maze_synth ${MAZE_SOUND_SRC}
  COMMENT "Regenerating assets/sounds/*.wav")
