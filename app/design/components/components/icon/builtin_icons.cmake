# The built-in glyphs are generated from the pinned Lucide set, so their bodies are the
# set's own. The names are the ones the kit draws without any loading.
set(TARVIK_BUILTIN_ICON_NAMES
  arrow-down arrow-left arrow-right arrow-up atom bell bold calendar calendar-range check
  chevron-down chevron-left chevron-right chevrons-left-right chevrons-up-down circle circle-alert
  circle-check circle-check-big circle-dashed circle-dot circle-x clock code copy corner-down-left
  download ellipsis eye eye-off file folder folder-closed folder-open grip-vertical heading-1
  heading-2 heading-3 heart house image inbox info italic layout-grid link list list-ordered
  list-todo lock mail menu minus moon pencil pipette plus quote rotate-cw search settings
  share square star strikethrough sun triangle-alert upload x)
set(TARVIK_LUCIDE_SET "${PROJECT_SOURCE_DIR}/.deps/assets/node_modules/@iconify-json/lucide/icons.json")
set(builtin_icons_source "${CMAKE_CURRENT_BINARY_DIR}/generated/builtin_icons_data.cpp")

add_executable(builtin_icons_generator
  "${CMAKE_CURRENT_LIST_DIR}/generator/builtin_icons_generator.cpp")
target_link_libraries(builtin_icons_generator PRIVATE app_design_core)

add_custom_command(
  OUTPUT "${builtin_icons_source}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/generated"
  COMMAND builtin_icons_generator "${TARVIK_LUCIDE_SET}" "${builtin_icons_source}"
          ${TARVIK_BUILTIN_ICON_NAMES}
  DEPENDS builtin_icons_generator "${TARVIK_LUCIDE_SET}" "${CMAKE_CURRENT_LIST_FILE}"
  COMMENT "Generating the built-in icon glyphs from the pinned Lucide set"
  VERBATIM)
target_sources(app_design_components PRIVATE "${builtin_icons_source}")
set_source_files_properties("${builtin_icons_source}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
if(TARGET app_design_components_tests)
  target_compile_definitions(app_design_components_tests PRIVATE TARVIK_LUCIDE_SET="${TARVIK_LUCIDE_SET}")
endif()
