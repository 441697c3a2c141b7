#include "app/builder/views/workspace_chat_change_card.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/components/icon/icon_resolver.hpp"
#include "app/design/components/display/badge.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_panel.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <algorithm>

namespace tarvik {

void registerBuilderIcons() {
  auto& resolver = kit::IconResolver::instance();
  resolver.registerIcon(
      "lucide:undo-2",
      IconSvgData{R"(<g fill="none" stroke="currentColor" stroke-linecap="round" stroke-linejoin="round" stroke-width="2">)"
                  R"(<path d="M9 14L4 9l5-5"/><path d="M4 9h10.5a5.5 5.5 0 0 1 5.5 5.5a5.5 5.5 0 0 1-5.5 5.5H11"/></g>)",
                  24, 24});
  resolver.registerIcon(
      "lucide:redo-2",
      IconSvgData{R"(<g fill="none" stroke="currentColor" stroke-linecap="round" stroke-linejoin="round" stroke-width="2">)"
                  R"(<path d="m15 14l5-5l-5-5"/><path d="M20 9H9.5A5.5 5.5 0 0 0 4 14.5A5.5 5.5 0 0 0 9.5 20H13"/></g>)",
                  24, 24});
}

std::string WorkspaceChatChangeCard::fileLines(const WorkspaceEdit& edit) {
  std::string out;
  for (const auto& [path, text] : edit.after) {
    const bool existed = std::any_of(edit.before.begin(), edit.before.end(), [&](const auto& b) { return b.first == path; });
    if (!out.empty()) out += '\n';
    out += (existed ? "M  " : "A  ") + path;
  }
  return out;
}

engine::WidgetRef WorkspaceChatChangeCard::build(engine::BuildContext&) const {
  const bool undone = props.undone;
  engine::TextStyle headline = views::tarvikFontStyle(views::kTarvikPretendard);
  headline.color = engine::Color(0xFFF4F5F6);
  headline.fontSize = 15;
  headline.fontWeight = engine::FontWeight::w600;
  headline.letterSpacing = -0.15;
  headline.height = 1.5;
  engine::TextStyle mono = views::tarvikFontStyle(views::kTarvikGeistMono);
  mono.color = engine::Color(0xFFB1B5BA);
  mono.fontSize = 12;
  mono.fontWeight = engine::FontWeight::w400;
  mono.letterSpacing = 0;
  mono.height = 1.6;

  engine::WidgetList header{
      kit::Badge({.key = engine::ValueKey(std::string("tarvik.workspace_chat.change.badge")),
                  .tone = undone ? CoreBadgeTone::neutral : CoreBadgeTone::success,
                  .form = CoreBadgeForm::label,
                  .size = CoreComponentSize::md,
                  .label = engine::Text(undone ? "되돌림" : "반영됨"),
                  .showDot = !undone}),
      engine::Expanded({.child = engine::Text({.text = undone ? "이 변경을 되돌렸어요" : "파일에 반영됨", .style = headline})}),
  };
  if (props.canToggle) {
    header.push_back(views::TarvikButton(
        {.key = engine::ValueKey(std::string("tarvik.workspace_chat.change.toggle")),
         .label = undone ? "다시 적용" : "되돌리기",
         .onPressed = props.onToggle,
         .quiet = true,
         .height = 32,
         .leading = kit::Icon({.name = IconName{"lucide", undone ? "redo-2" : "undo-2"}, .style = CoreIconStyle{.size = 14}})}));
  }
  return views::TarvikPanel(
      {.child = engine::Column(
           {.mainAxisSize = engine::MainAxisSize::min,
            .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
            .spacing = 8,
            .children = {engine::ConstrainedBox({.constraints = engine::BoxConstraints{.minHeight = 32},
                                                 .child = engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center,
                                                                       .spacing = 8,
                                                                       .children = std::move(header)})}),
                         engine::Text({.text = fileLines(props.edit), .style = mono})}}),
       .contentInset = engine::EdgeInsets::symmetric(24, 14),
       .color = engine::Color(0xFF1D2025),
       .radius = 16});
}

}  // namespace tarvik
