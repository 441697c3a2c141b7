#include "app/shell/shell_sidebar.hpp"

#include "app/shell/shell_top_bar.hpp"
#include "app/views/tarvik_artwork.hpp"
#include "app/views/tarvik_fonts.hpp"

#include "app/design/components/display/avatar.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/navigation/sidebar_item.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/editing/text_editing_value.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <utf8proc.h>

#include <ctime>

namespace tarvik {

namespace {

using engine::WidgetList;
using engine::WidgetRef;
using SidebarClock = std::chrono::system_clock;

engine::Color sidebarColor(engine::BuildContext& context, CoreColorToken token) {
  return kit::CoreColorToToolkit::toValue(kit::Theme::of(context).colorScheme().resolve(CoreColor(token)));
}

engine::Key sidebarKey(std::string value) { return engine::ValueKey(std::move(value)); }

/// Lower case by code point; malformed bytes are dropped.
std::string sidebarLowerCased(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t at = 0;
  const auto size = static_cast<utf8proc_ssize_t>(text.size());
  while (at < size) {
    utf8proc_int32_t codePoint = 0;
    const auto length = utf8proc_iterate(bytes + at, size - at, &codePoint);
    if (length <= 0) {
      ++at;
      continue;
    }
    at += length;
    utf8proc_uint8_t encoded[4];
    const auto written = utf8proc_encode_char(utf8proc_tolower(codePoint), encoded);
    out.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(written));
  }
  return out;
}

std::string sidebarTrimmedQuery(const std::string& text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && space(text[begin])) ++begin;
  while (end > begin && space(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

/// Local midnight `daysBack` days before the day of `now`.
SidebarClock::time_point sidebarLocalMidnight(SidebarClock::time_point now, int daysBack) {
  const std::time_t seconds = SidebarClock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  local.tm_mday -= daysBack;
  local.tm_hour = 0;
  local.tm_min = 0;
  local.tm_sec = 0;
  local.tm_isdst = -1;
  return SidebarClock::from_time_t(std::mktime(&local));
}

WidgetRef sidebarGlyph(views::TarvikWorkspaceGlyph glyph) { return views::TarvikWorkspaceIcon(glyph); }

WidgetRef sidebarLine(engine::BuildContext& context, const char* key, const char* text) {
  return engine::Padding(
      {.padding = engine::EdgeInsets{.left = 16, .top = 12, .right = 16, .bottom = 12},
       .child = engine::Text({.key = sidebarKey(key),
                              .text = text,
                              .style = engine::TextStyle{.color = sidebarColor(context, CoreColorToken::onSurfaceVariant),
                                                         .fontFamily = std::string(views::kTarvikPretendard),
                                                         .fontSize = 13}})});
}

WidgetRef sidebarConversationItem(engine::BuildContext& context, const TarvikSidebarConversation& conversation, bool selected,
                           const std::function<void(std::string)>& onOpen) {
  WidgetRef trailing;
  if (conversation.status == "진행 중" || conversation.status == "실행 중") {
    trailing = engine::Semantics({.properties = {.label = *conversation.status},
                                  .child = sidebarGlyph(views::TarvikWorkspaceGlyph::busy)});
  } else if (conversation.status) {
    trailing = engine::Text({.text = *conversation.status,
                             .style = engine::TextStyle{.color = sidebarColor(context, CoreColorToken::onSurfaceVariant),
                                                        .fontFamily = std::string(views::kTarvikPretendard),
                                                        .fontSize = 11},
                             .maxLines = 1});
  }
  return kit::SidebarItem({.key = sidebarKey("tarvik.sidebar.session." + conversation.key),
                           .label = engine::Text({.text = conversation.title,
                                                  .softWrap = false,
                                                  .overflow = engine::TextOverflow::ellipsis,
                                                  .maxLines = 1}),
                           .trailing = std::move(trailing),
                           .selected = selected,
                           .onPressed = [onOpen, key = conversation.key] {
                             if (onOpen) onOpen(key);
                           }});
}

class TarvikSidebarState final : public engine::State<TarvikSidebar> {
 public:
  void dispose() override {
    searchFocus_.dispose();
    searchText_.dispose();
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    const auto& p = widget().props;
    WidgetList items{
        kit::SidebarItem({.key = sidebarKey("tarvik.sidebar.new_task"),
                          .label = engine::Text("새 대화"),
                          .leading = sidebarGlyph(views::TarvikWorkspaceGlyph::newChat),
                          .onPressed = p.onNewConversation}),
        kit::SidebarItem({.key = sidebarKey("tarvik.sidebar.search"),
                          .label = engine::Text("대화 검색"),
                          .leading = sidebarGlyph(views::TarvikWorkspaceGlyph::conversationSearch),
                          .selected = searching_,
                          .onPressed = [this] { toggleSearch(); }}),
    };
    if (searching_) {
      items.push_back(engine::Padding(
          {.padding = engine::EdgeInsets::symmetric(8, 4),
           .child = kit::TextField({.key = sidebarKey("tarvik.sidebar.conversation_search"),
                                    .controller = &searchText_,
                                    .focusNode = &searchFocus_,
                                    .autofocus = true,
                                    .hintText = std::string("대화 검색"),
                                    .size = CoreComponentSize::sm,
                                    .onChanged = [this](const std::string& text) { setState([&] { query_ = text; }); }})}));
    }
    if (p.conversations.empty()) {
      items.push_back(sidebarLine(context, "tarvik.sidebar.empty", "아직 대화가 없습니다"));
    } else {
      const auto groups = groupConversations(p.conversations, p.dates, query_, p.now ? p.now() : SidebarClock::now());
      if (groups.empty()) items.push_back(sidebarLine(context, "tarvik.sidebar.no_results", "검색 결과가 없습니다"));
      for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i > 0) items.push_back(engine::SizedBox({.height = 12}));
        items.push_back(kit::SidebarSection({.label = engine::Text(groups[i].name)}));
        for (const auto& conversation : groups[i].conversations) {
          items.push_back(sidebarConversationItem(context, conversation, p.selectedKey == conversation.key, p.onOpen));
        }
      }
    }
    return engine::Container(
        {.key = sidebarKey("tarvik.sidebar"),
         .width = TarvikSidebar::kWidth,
         .color = sidebarColor(context, CoreColorToken::surfaceContainerLow),
         .child = engine::Column(
             {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
              .children = {TarvikAppSidebarHeader({.title = p.title, .onBack = p.onBack}),
                           engine::Expanded({.child = engine::SingleChildScrollView(
                                                 {.child = engine::Padding(
                                                      {.padding = engine::EdgeInsets::symmetric(8, 8),
                                                       .child = engine::Column(
                                                           {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                            .children = std::move(items)})})})})}})});
  }

 private:
  void toggleSearch() {
    setState([&] {
      searching_ = !searching_;
      if (!searching_) {
        searchText_.setValue(engine::TextEditingValue{});
        query_.clear();
      }
    });
  }

  bool searching_ = false;
  std::string query_;
  engine::TextEditingController searchText_;
  engine::FocusNode searchFocus_;
};

}  // namespace

std::vector<TarvikConversationGroup> groupConversations(const std::vector<TarvikSidebarConversation>& conversations,
                                                        const std::map<std::string, SidebarClock::time_point>& dates,
                                                        const std::string& query, SidebarClock::time_point now) {
  const auto today = sidebarLocalMidnight(now, 0);
  const auto weekAgo = sidebarLocalMidnight(now, 7);
  const auto needle = sidebarLowerCased(sidebarTrimmedQuery(query));
  std::vector<TarvikConversationGroup> groups{{"오늘", {}}, {"지난 7일", {}}, {"이전 대화", {}}, {"대화", {}}};
  for (const auto& conversation : conversations) {
    if (!needle.empty() && sidebarLowerCased(conversation.title).find(needle) == std::string::npos) continue;
    const auto date = dates.find(conversation.key);
    std::size_t group = 0;
    if (date == dates.end()) {
      group = 3;
    } else if (date->second < weekAgo) {
      group = 2;
    } else if (date->second < today) {
      group = 1;
    }
    groups[group].conversations.push_back(conversation);
  }
  std::erase_if(groups, [](const TarvikConversationGroup& g) { return g.conversations.empty(); });
  return groups;
}

engine::WidgetRef TarvikAppSidebarHeader::build(engine::BuildContext& context) const {
  WidgetRef identity = props.identity;
  if (!identity) {
    identity = engine::Padding(
        {.padding = engine::EdgeInsets::symmetric(12, 8),
         .child = engine::Row(
             {.crossAxisAlignment = engine::CrossAxisAlignment::center,
              .spacing = 10,
              .children = {kit::Avatar({.initials = firstCharacterOf(props.title),
                                        .shape = CoreAvatarShape::rounded,
                                        .style = CoreAvatarStyle{.diameter = 24,
                                                                 .borderRadius = CoreBorderRadius::circular(6)}}),
                           engine::Expanded({.child = engine::Text(
                                                 {.text = props.title,
                                                  .style = engine::TextStyle{
                                                      .color = sidebarColor(context, CoreColorToken::onSurface),
                                                      .fontFamily = std::string(views::kTarvikPretendard),
                                                      .fontSize = 15,
                                                      .fontWeight = engine::FontWeight::w600},
                                                  .softWrap = false,
                                                  .overflow = engine::TextOverflow::ellipsis,
                                                  .maxLines = 1})})}})});
  }
  return engine::SizedBox(
      {.width = TarvikSidebar::kWidth,
       .child = engine::Column(
           {.mainAxisSize = engine::MainAxisSize::min,
            .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
            .children = {engine::Padding({.padding = engine::EdgeInsets{.left = 8, .top = 8, .right = 8, .bottom = 0},
                                          .child = kit::SidebarItem(
                                              {.key = sidebarKey("tarvik.sidebar.app_list"),
                                               .label = engine::Text("앱 목록"),
                                               .leading = sidebarGlyph(views::TarvikWorkspaceGlyph::back),
                                               .onPressed = props.onBack})}),
                         engine::Padding({.padding = engine::EdgeInsets::symmetric(8, 4), .child = std::move(identity)}),
                         engine::Container({.height = 1,
                                            .color = sidebarColor(context, CoreColorToken::outlineVariant)})}})});
}

std::unique_ptr<engine::StateBase> TarvikSidebar::createState() const {
  return std::make_unique<TarvikSidebarState>();
}

}  // namespace tarvik
