# SQLite and pugixml for the browser build, compiled here from sources that scripts/web-deps
# fetches pinned and hash-checked (kept in the build tree, not fetched again once there). They
# stand in for the system packages under the same target names, so the core links unchanged.
enable_language(C)
set(MAZE_WEB_DEPS_DIR ${CMAKE_BINARY_DIR}/deps)
execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/web-deps ${MAZE_WEB_DEPS_DIR}
                RESULT_VARIABLE web_deps_result)
if(NOT web_deps_result EQUAL 0)
  message(FATAL_ERROR "scripts/web-deps failed: the pinned SQLite and pugixml sources are missing")
endif()

add_library(maze_sqlite3 STATIC ${MAZE_WEB_DEPS_DIR}/sqlite/sqlite3.c)
target_include_directories(maze_sqlite3 SYSTEM PUBLIC ${MAZE_WEB_DEPS_DIR}/sqlite)
# One thread, no extensions to load: what a page's single-threaded MEMFS build can use.
target_compile_definitions(maze_sqlite3 PRIVATE SQLITE_THREADSAFE=0 SQLITE_OMIT_LOAD_EXTENSION
                           SQLITE_DEFAULT_MEMSTATUS=0 SQLITE_DQS=0 SQLITE_OMIT_DEPRECATED)
target_compile_options(maze_sqlite3 PRIVATE -w -Os)
add_library(SQLite::SQLite3 ALIAS maze_sqlite3)

add_library(maze_pugixml STATIC ${MAZE_WEB_DEPS_DIR}/pugixml/pugixml.cpp)
target_include_directories(maze_pugixml SYSTEM PUBLIC ${MAZE_WEB_DEPS_DIR}/pugixml)
target_compile_options(maze_pugixml PRIVATE -w)
add_library(pugixml::pugixml ALIAS maze_pugixml)
