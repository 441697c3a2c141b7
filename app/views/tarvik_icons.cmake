# The views' built-in line icons, generated from the pinned Lucide set by the kit's
# generator; a name the set lacks fails the build.
set(TARVIK_VIEWS_ICON_NAMES
  pin smartphone tablet monitor moon sun palette arrow-left arrow-up braces case-sensitive
  case-upper check chevron-down chevron-right chevrons-down-up circle circle-alert circle-check
  circle-dot circle-x code copy database ellipsis file file-archive file-code file-cog file-image
  file-json file-lock file-terminal file-text file-type flask-conical folder folder-open
  folder-plus git-branch globe info key-round list-checks loader-circle lock message-square
  message-square-plus package panel-left panel-right plus refresh-cw regex replace replace-all
  search search-x settings square-pen square trash-2 triangle-alert whole-word x zap kanban
  sparkles terminal unplug users waypoints mouse-pointer-click square-dashed book-open house link
  folder-closed messages-square code-xml history)
# The pinned set's path is the kit's, so the two tables never read different files.
get_directory_property(TARVIK_LUCIDE_SET DIRECTORY "${PROJECT_SOURCE_DIR}/app/design/components"
                       DEFINITION TARVIK_LUCIDE_SET)
set(tarvik_icons_source "${CMAKE_CURRENT_BINARY_DIR}/generated/tarvik_icons_data.cpp")

add_custom_command(
  OUTPUT "${tarvik_icons_source}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/generated"
  COMMAND builtin_icons_generator "${TARVIK_LUCIDE_SET}" "${tarvik_icons_source}"
          --table app/views/tarvik_icons.hpp tarvik::views::kTarvikBuiltinGlyphs
          tarvik::views::kTarvikBuiltinIconCount
          ${TARVIK_VIEWS_ICON_NAMES}
  DEPENDS builtin_icons_generator "${TARVIK_LUCIDE_SET}" "${CMAKE_CURRENT_LIST_FILE}"
  COMMENT "Generating the views' line icons from the pinned Lucide set"
  VERBATIM)
target_sources(app_views PRIVATE "${tarvik_icons_source}")
set_source_files_properties("${tarvik_icons_source}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
