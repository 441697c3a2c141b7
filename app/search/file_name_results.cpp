#include "app/search/file_name_results.hpp"

#include "app/search/search_view_support.hpp"
#include "app/views/tarvik_file_icon.hpp"
#include "app/views/tarvik_virtual_list.hpp"

#include "app/design/components/components/control/button.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik {

std::optional<std::string> TarvikFileNameResults::truncationNote(const FileNameMatches& matches) {
  if (static_cast<int>(matches.paths.size()) >= matches.total) return std::nullopt;
  return std::to_string(matches.total) + "개 중 처음 " + std::to_string(matches.paths.size()) +
         "개 — 이름을 더 적어 좁혀 보세요";
}

engine::WidgetRef TarvikFileNameResults::build(engine::BuildContext& context) const {
  const Props p = props;
  engine::WidgetList column;
  if (auto note = truncationNote(p.matches)) {
    column.push_back(engine::Padding(
        {.padding = engine::EdgeInsets::symmetric(8, 4),
         .child = engine::Text({.key = search_view::key("tarvik.explorer.name_results_truncated"),
                                .text = std::move(*note),
                                .style = search_view::text(context, CoreTextStyleToken::labelSmall,
                                                           CoreColorToken::onSurfaceVariant)})}));
  }
  column.push_back(engine::Expanded({.child = views::TarvikVirtualList(
      {.key = search_view::key("tarvik.explorer.name_results"),
       .itemCount = static_cast<int>(p.matches.paths.size()),
       .itemBuilder = [p](engine::BuildContext& c, int index) -> engine::WidgetRef {
         const std::string& path = p.matches.paths[static_cast<std::size_t>(index)];
         const auto slash = path.rfind('/');
         const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
         const bool selected = p.selectedPath == path;
         engine::WidgetList names{engine::Flexible({.child = search_view::line(
                                      base, search_view::text(c, CoreTextStyleToken::labelMedium, CoreColorToken::onSurface))})};
         if (slash != std::string::npos) {
           names.push_back(engine::Flexible({.child = search_view::line(
                                                path.substr(0, slash),
                                                search_view::text(c, CoreTextStyleToken::labelSmall,
                                                                  CoreColorToken::onSurfaceVariant))}));
         }
         engine::WidgetList row{views::TarvikFileIcon({.name = base, .size = 16}),
                                engine::Expanded({.child = engine::Row({.spacing = 6, .children = std::move(names)})})};
         if (p.badgeBuilder) {
           if (auto badge = p.badgeBuilder(c, views::TarvikTreeNode{.path = path})) row.push_back(badge);
         }
         engine::WidgetRef button = kit::Button(
             {.key = search_view::key("tarvik.explorer.name_result." + path),
              .child = engine::Row({.spacing = 6, .children = std::move(row)}),
              .onPressed = [onOpen = p.onOpen, path] {
                if (onOpen) onOpen(path);
              },
              .variant = CoreButtonVariant::ghost,
              .size = CoreComponentSize::sm,
              .style = selected ? std::optional<CoreButtonStyle>(CoreButtonStyle{
                                      .backgroundColor = CoreColor(CoreColorToken::surfaceContainerHigh),
                                      .foregroundColor = CoreColor(CoreColorToken::onSurface)})
                                : std::nullopt,
              .alignment = engine::Alignment::centerLeft(),
              .expand = true});
         return button;
       },
       .itemExtent = 28})}));
  return engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .children = std::move(column)});
}

}  // namespace tarvik
