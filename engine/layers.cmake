# The engine's layers, lowest first. A folder links and includes only folders listed
# before it (its tests may use anything: they drive the mechanisms through widgets).
# Run as a test:  cmake -DENGINE_DIR=<engine folder> -P layers.cmake
set(ENGINE_LAYERS
  foundation
  services
  scheduler
  animation
  gestures
  semantics
  focus
  painting
  rendering
  widgets
  scrolling
  editing
  dnd
  overlays
  embedding
  webview
  headless
  window)

if(NOT ENGINE_DIR)
  get_filename_component(ENGINE_DIR "${CMAKE_CURRENT_LIST_DIR}" ABSOLUTE)
endif()

set(errors "")
file(GLOB lists "${ENGINE_DIR}/*/CMakeLists.txt")
foreach(list_file ${lists})
  get_filename_component(dir "${list_file}" DIRECTORY)
  get_filename_component(folder "${dir}" NAME)
  list(FIND ENGINE_LAYERS ${folder} rank)
  if(rank EQUAL -1)
    string(APPEND errors "engine/${folder} is not placed in the layer list of engine/layers.cmake\n")
    continue()
  endif()
  # Direct links: the engine targets named before TEST_DEPS.
  file(READ "${list_file}" text)
  string(REGEX REPLACE "TEST_DEPS.*" "" text "${text}")
  string(REGEX MATCHALL "engine_[a-z_]+" links "${text}")
  list(REMOVE_ITEM links engine_${folder})
  set(links_of_${folder} "")
  foreach(link ${links})
    string(REGEX REPLACE "^engine_" "" target "${link}")
    list(FIND ENGINE_LAYERS ${target} target_rank)
    if(target_rank EQUAL -1 OR NOT target_rank LESS rank)
      string(APPEND errors "engine/${folder} links ${link}, which is not below it\n")
    endif()
    list(APPEND links_of_${folder} ${target})
  endforeach()
endforeach()

# What each folder reaches through its links, lowest layers first so that theirs are known.
foreach(folder ${ENGINE_LAYERS})
  set(reach_of_${folder} ${folder})
  foreach(target ${links_of_${folder}})
    list(APPEND reach_of_${folder} ${reach_of_${target}})
  endforeach()
  list(REMOVE_DUPLICATES reach_of_${folder})
endforeach()

foreach(folder ${ENGINE_LAYERS})
  file(GLOB sources "${ENGINE_DIR}/${folder}/*.hpp" "${ENGINE_DIR}/${folder}/*.cpp")
  list(FILTER sources EXCLUDE REGEX "_(test|benchmark)\\.cpp$")
  foreach(source ${sources})
    file(STRINGS "${source}" includes REGEX "^#include \"(engine|app)/")
    get_filename_component(name "${source}" NAME)
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" path "${line}")
      if(path MATCHES "^app/")
        string(APPEND errors "engine/${folder}/${name} includes ${path}: the engine never includes the app\n")
        continue()
      endif()
      string(REGEX REPLACE "^engine/([a-z_]+)/.*" "\\1" target "${path}")
      list(FIND reach_of_${folder} ${target} found)
      if(found EQUAL -1)
        string(APPEND errors "engine/${folder}/${name} includes ${path}, but engine_${folder} does not link engine_${target} (directly or below)\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(errors)
  message(FATAL_ERROR "engine layering broken:\n${errors}")
endif()
message(STATUS "engine layering holds")
