#include "app/main_window/renewal_board_page.hpp"

#include "app/main_window/renewal_look.hpp"
#include "app/views/tarvik_artwork.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/display/avatar.hpp"
#include "app/design/components/display/badge.hpp"
#include "app/design/components/display/empty_state.hpp"
#include "app/design/components/display/loading.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/menu/dropdown_menu.hpp"
#include "app/design/components/menu/tooltip.hpp"

#include "engine/editing/text_boundaries.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/painting/image.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/image.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <algorithm>
#include <map>
#include <numbers>
#include <set>

namespace tarvik {

using engine::WidgetRef;

namespace {

// Pictures of the board page, by their path in the shared views' package; the ones the
// package does not ship are drawn here.
#define RENEWAL_BOARD_LINE(color)                                                                \
  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 24 24\" " \
  "fill=\"none\" stroke=\"" color "\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"
#define RENEWAL_BOARD_DOT(color)                                                                     \
  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\" viewBox=\"0 0 8 8\">"           \
  "<circle cx=\"4\" cy=\"4\" r=\"3\" fill=\"" color "\"/></svg>"

struct BoardArtworkRow {
  std::string_view path;
  std::string_view svg;
};

constexpr BoardArtworkRow kBoardArtwork[] = {
    {"assets/settings/problems-info-dot.svg", RENEWAL_BOARD_DOT("#7FB8FD")},
    {"assets/settings/problems-success-dot.svg", RENEWAL_BOARD_DOT("#73CB88")},
    {"assets/workspace/task-awaiting-dot.svg", RENEWAL_BOARD_DOT("#E7A719")},
    {"assets/settings/problems-danger-dot.svg", RENEWAL_BOARD_DOT("#FD9286")},
    {"assets/settings/local-neutral-dot.svg", RENEWAL_BOARD_DOT("#B1B5BA")},
    {"assets/workspace/board-search.svg",
     RENEWAL_BOARD_LINE("#90959B") "<circle cx=\"11\" cy=\"11\" r=\"8\"/><path d=\"m21 21l-4.3-4.3\"/></svg>"},
    {"assets/workspace/board-group.svg", RENEWAL_BOARD_LINE("#B1B5BA") "<path d=\"m6 9l6 6l6-6\"/></svg>"},
    {"assets/workspace/board-agent.svg",
     RENEWAL_BOARD_LINE("#90959B") "<path d=\"M12 8V4H8\"/><rect width=\"16\" height=\"12\" x=\"4\" y=\"8\" rx=\"2\"/>"
                                   "<path d=\"M2 14h2m16 0h2m-7-1v2m-6-2v2\"/></svg>"},
};

std::string_view boardAssetPath(std::string_view name) {
  if (name == "filter-selected") return "assets/settings/terminal-chip-chevron-selected.svg";
  if (name == "filter") return "assets/settings/terminal-chip-chevron.svg";
  static std::map<std::string, std::string, std::less<>> paths;
  auto it = paths.find(name);
  if (it == paths.end()) {
    it = paths.emplace(std::string(name), "assets/workspace/board-" + std::string(name) + ".svg").first;
  }
  return it->second;
}

WidgetRef boardPicture(std::string_view path, double size) {
  for (const auto& row : kBoardArtwork) {
    if (row.path != path) continue;
    static std::map<std::string, engine::Svg, std::less<>> cache;
    auto it = cache.find(path);
    if (it == cache.end()) it = cache.emplace(std::string(path), engine::Svg::fromString(std::string(row.svg))).first;
    return engine::ExcludeSemantics({.child = engine::SizedBox(
        {.width = size,
         .height = size,
         .child = engine::SvgPicture({.svg = it->second, .width = size, .height = size, .fit = engine::BoxFit::fill})})});
  }
  return views::tarvikArtworkPicture(path, size, size);
}

WidgetRef boardAsset(std::string_view name, double size) { return boardPicture(boardAssetPath(name), size); }

std::string_view dotAssetOf(CoreBadgeTone tone) {
  switch (tone) {
    case CoreBadgeTone::info:
      return "assets/settings/problems-info-dot.svg";
    case CoreBadgeTone::success:
      return "assets/settings/problems-success-dot.svg";
    case CoreBadgeTone::warning:
      return "assets/workspace/task-awaiting-dot.svg";
    case CoreBadgeTone::destructive:
      return "assets/settings/problems-danger-dot.svg";
    case CoreBadgeTone::neutral:
    case CoreBadgeTone::primary:
      break;
  }
  return "assets/settings/local-neutral-dot.svg";
}

std::string firstCharacter(const std::string& text) {
  if (text.empty()) return "?";
  const auto& boundaries = engine::TextBoundaries::of(text);
  return text.substr(0, static_cast<std::size_t>(boundaries.offsetAfterCharacters(1)));
}

CoreItemCallback boardCallback(std::function<void()> fn) {
  return std::make_shared<const std::function<void()>>(std::move(fn));
}

}  // namespace

WidgetRef renewalPageHeading(std::string title, std::string eyebrow, engine::WidgetList actions) {
  engine::WidgetList children;
  children.push_back(engine::Expanded(
      {.child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                .spacing = 2,
                                .children = {renewalText(std::move(eyebrow),
                                                         {.color = RenewalTokens::secondaryText, .maxLines = 1, .size = 15}),
                                             renewalText(std::move(title),
                                                         {.maxLines = 1, .size = 20, .weight = engine::FontWeight::w700})}})}));
  for (auto& action : actions) children.push_back(std::move(action));
  return engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::end, .spacing = 8, .children = std::move(children)});
}

std::string renewalNormalizedStatus(std::string_view status) {
  if (status == "검토 대기") return "확인 대기";
  if (status == "실행 중" || status == "준비 중") return "진행 중";
  if (status == "중단됨") return "멈춤";
  return std::string(status);
}

CoreBadgeTone renewalBoardTone(std::string_view status) {
  const std::string folded = renewalNormalizedStatus(status);
  if (folded == "확인 대기") return CoreBadgeTone::warning;
  if (folded == "진행 중") return CoreBadgeTone::info;
  if (folded == "실패") return CoreBadgeTone::destructive;
  if (folded == "완료") return CoreBadgeTone::success;
  return CoreBadgeTone::neutral;
}

WidgetRef renewalStatusBadge(const std::string& status) {
  const CoreBadgeTone tone = renewalBoardTone(status);
  return kit::Badge({.tone = tone,
                     .form = CoreBadgeForm::label,
                     .size = CoreComponentSize::md,
                     .label = engine::Text(status),
                     .icon = boardPicture(dotAssetOf(tone), 8)});
}

std::vector<RenewalSession> renewalBoardMatches(const std::vector<RenewalSession>& sessions,
                                                const RenewalBoardFilter& filter) {
  std::vector<RenewalSession> out;
  for (const auto& s : sessions) {
    std::string haystack = s.title + " " + s.projectName + " " + s.projectPath;
    for (const auto* part : {&s.detail, &s.worktreePath, &s.branch}) {
      if (*part) haystack += " " + **part;
    }
    if (!coreLabelMatchesQuery(haystack, filter.query)) continue;
    if (filter.project && s.projectPath != *filter.project) continue;
    if (!filter.agents.empty() &&
        (!s.agentName || std::find(filter.agents.begin(), filter.agents.end(), *s.agentName) == filter.agents.end())) {
      continue;
    }
    if (filter.status && renewalNormalizedStatus(s.status) != *filter.status) continue;
    out.push_back(s);
  }
  return out;
}

std::vector<std::string> renewalBoardStatusChoices(const std::vector<RenewalSession>& sessions) {
  std::vector<std::string> out{"대기", "진행 중", "확인 대기", "멈춤", "실패", "완료"};
  for (const auto& s : sessions) {
    std::string folded = renewalNormalizedStatus(s.status);
    if (std::find(out.begin(), out.end(), folded) == out.end()) out.push_back(std::move(folded));
  }
  return out;
}

namespace {

constexpr double kBoardWideRow = 620;

const engine::BorderSide& boardDividerSide() {
  static const engine::BorderSide side{RenewalTokens::separator, 1, engine::BorderStyle::solid};
  return side;
}

/// One filter chip with its dropdown: filled with the selected mark while active, outlined
/// otherwise.
WidgetRef boardFilterChip(std::vector<kit::MenuEntry> items, const std::string& label, const std::string& keySuffix,
                          bool active, const std::string& value) {
  const engine::Color fill = active ? engine::Color(0xFF262B31) : engine::Color(0x00000000);
  const engine::Color line = active ? engine::Color(0xFF3A4048) : RenewalTokens::separator;
  WidgetRef chip = engine::Container(
      {.key = engine::ValueKey("renewal.board.filter." + keySuffix),
       .height = 32,
       .padding = engine::EdgeInsets::symmetric(12, 0),
       .decoration = engine::BoxDecoration{.color = fill,
                                           .border = engine::Border::all(line),
                                           .borderRadius = engine::BorderRadius::circular(8)},
       .child = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                             .spacing = 6,
                             .children = {renewalText(label, {.color = RenewalTokens::mutedText, .maxLines = 1, .size = 13}),
                                          renewalText(value, {.maxLines = 1, .size = 13, .weight = engine::FontWeight::w600}),
                                          boardAsset(active ? "filter-selected" : "filter", 14)}})});
  return kit::DropdownMenu({.child = std::move(chip), .items = std::move(items)});
}

class RenewalBoardContentState final : public engine::State<RenewalBoardContent> {
 public:
  void initState() override { search_ = std::make_unique<engine::TextEditingController>(widget().props.query); }

  WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;

    // Derived from every card, not only the matching ones.
    std::vector<std::string> appPaths;
    std::map<std::string, std::string> appNames;
    std::vector<std::string> agentNames;
    for (const auto& s : p.sessions) {
      if (!appNames.contains(s.projectPath)) appPaths.push_back(s.projectPath);
      appNames[s.projectPath] = s.projectName;
      if (s.agentName && !s.agentName->empty() &&
          std::find(agentNames.begin(), agentNames.end(), *s.agentName) == agentNames.end()) {
        agentNames.push_back(*s.agentName);
      }
    }
    RenewalBoardFilter filter{.query = p.query};
    if (selectedProject_ && appNames.contains(*selectedProject_)) filter.project = selectedProject_;
    for (const auto& agent : selectedAgents_) {
      if (std::find(agentNames.begin(), agentNames.end(), agent) != agentNames.end()) filter.agents.push_back(agent);
    }
    filter.status = selectedStatus_;
    const std::vector<RenewalSession> matching = renewalBoardMatches(p.sessions, filter);

    WidgetRef body;
    if (matching.empty()) {
      body = engine::Center({.child = engine::Column(
                                 {.mainAxisSize = engine::MainAxisSize::min,
                                  .spacing = 12,
                                  .children = {renewalText("조건에 맞는 세션이 없습니다.", {.color = RenewalTokens::secondaryText}),
                                               renewalButton("필터 초기화", [this] { resetFilters(); },
                                                             {.key = engine::ValueKey(std::string("renewal.board.reset")),
                                                              .primary = true})}})});
    } else if (!p.listView) {
      body = p.boardBuilder ? p.boardBuilder(matching) : engine::SizedBox::shrink();
    } else {
      body = groupedList(matching);
    }

    return engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                           .spacing = 12,
                           .children = {toolbar(appPaths, appNames, agentNames, filter, matching.size()),
                                        engine::Expanded({.child = std::move(body)})}});
  }

 private:
  WidgetRef toolbar(const std::vector<std::string>& appPaths, const std::map<std::string, std::string>& appNames,
                    const std::vector<std::string>& agentNames, const RenewalBoardFilter& filter, std::size_t count) {
    auto weak = weak_.weak();
    const auto& p = widget().props;
    WidgetRef search = engine::ConstrainedBox(
        {.constraints = engine::BoxConstraints{.maxWidth = 260},
         .child = kit::TextField({.key = engine::ValueKey(std::string("renewal.board.search")),
                                  .controller = search_.get(),
                                  .hintText = std::string("세션 이름, 파일 검색"),
                                  .prefix = boardAsset("search", 16),
                                  .size = CoreComponentSize::sm,
                                  .onChanged = [onChanged = p.onQueryChanged](const std::string& text) {
                                    if (onChanged) onChanged(text);
                                  }})});

    // The app filter.
    std::vector<kit::MenuEntry> appItems;
    appItems.push_back({.label = "모든 앱", .onSelected = boardCallback([weak] {
                          if (auto* self = weak.get()) self->update([self] { self->selectedProject_.reset(); });
                        })});
    for (const auto& path : appPaths) {
      kit::MenuEntry entry{.label = appNames.at(path), .description = path};
      entry.highlighted = filter.project == path;
      entry.onSelected = boardCallback([weak, path] {
        if (auto* self = weak.get()) self->update([self, path] { self->selectedProject_ = path; });
      });
      appItems.push_back(std::move(entry));
    }
    const std::string appValue = filter.project ? appNames.at(*filter.project) : "전체";

    // The agent filter.
    std::vector<kit::MenuEntry> agentItems;
    agentItems.push_back({.label = "모든 에이전트", .onSelected = boardCallback([weak] {
                            if (auto* self = weak.get()) self->update([self] { self->selectedAgents_.clear(); });
                          })});
    for (const auto& agent : agentNames) {
      kit::MenuEntry entry{.label = agent, .kind = CoreMenuItemKind::checkbox};
      entry.checked = std::find(selectedAgents_.begin(), selectedAgents_.end(), agent) != selectedAgents_.end();
      entry.onChanged = std::make_shared<const std::function<void(bool)>>([weak, agent](bool on) {
        auto* self = weak.get();
        if (!self) return;
        self->update([self, agent, on] {
          auto& chosen = self->selectedAgents_;
          const auto it = std::find(chosen.begin(), chosen.end(), agent);
          if (on && it == chosen.end()) chosen.push_back(agent);
          if (!on && it != chosen.end()) chosen.erase(it);
        });
      });
      agentItems.push_back(std::move(entry));
    }
    std::string agentValue = "전체";
    if (!filter.agents.empty()) {
      agentValue.clear();
      for (const auto& agent : filter.agents) agentValue += (agentValue.empty() ? "" : " · ") + agent;
    }

    // The status filter.
    std::vector<kit::MenuEntry> statusItems;
    statusItems.push_back({.label = "모든 상태", .onSelected = boardCallback([weak] {
                             if (auto* self = weak.get()) self->update([self] { self->selectedStatus_.reset(); });
                           })});
    for (const auto& status : renewalBoardStatusChoices(p.sessions)) {
      kit::MenuEntry entry{.label = status};
      entry.highlighted = selectedStatus_ == status;
      entry.onSelected = boardCallback([weak, status] {
        if (auto* self = weak.get()) self->update([self, status] { self->selectedStatus_ = status; });
      });
      statusItems.push_back(std::move(entry));
    }

    WidgetRef countText = engine::Semantics(
        {.properties = {.label = std::to_string(count) + "개 세션", .liveRegion = true},
         .child = renewalText(std::to_string(count) + "개 세션", {.color = RenewalTokens::mutedText, .maxLines = 1, .size = 13})});

    return engine::Wrap(
        {.spacing = 8,
         .runSpacing = 8,
         .crossAxisAlignment = engine::WrapCrossAlignment::center,
         .children = {std::move(search),
                      boardFilterChip(std::move(appItems), "앱", "project", filter.project.has_value(), appValue),
                      boardFilterChip(std::move(agentItems), "에이전트", "agent", !filter.agents.empty(), agentValue),
                      boardFilterChip(std::move(statusItems), "상태", "status", selectedStatus_.has_value(),
                                      selectedStatus_.value_or("전체")),
                      engine::Padding({.padding = engine::EdgeInsets::symmetric(4, 7), .child = std::move(countText)})}});
  }

  void update(const std::function<void()>& change) {
    if (!mounted()) return;
    setState(change);
  }

  void resetFilters() {
    setState([this] {
      selectedProject_.reset();
      selectedAgents_.clear();
      selectedStatus_.reset();
    });
    search_->clear();
    if (widget().props.onQueryChanged) widget().props.onQueryChanged("");
  }

  WidgetRef groupedList(const std::vector<RenewalSession>& matching) {
    // Groups in the order of their first matching card.
    std::vector<std::string> order;
    std::map<std::string, std::vector<const RenewalSession*>> groups;
    for (const auto& s : matching) {
      auto& list = groups[s.projectPath];
      if (list.empty()) order.push_back(s.projectPath);
      list.push_back(&s);
    }
    engine::WidgetList rows;
    for (const auto& path : order) {
      const auto& cards = groups.at(path);
      int total = 0, done = 0;
      for (const auto& s : widget().props.sessions) {
        if (s.projectPath != path) continue;
        ++total;
        if (s.status == "완료") ++done;
      }
      const bool collapsed = collapsedGroups_.contains(path);
      rows.push_back(groupHeader(cards.front()->projectName, path, done, total, collapsed));
      if (collapsed) continue;
      for (const auto* s : cards) rows.push_back(row(*s));
    }
    engine::WidgetList legend{renewalText("상태", {.color = RenewalTokens::secondaryText, .maxLines = 1, .size = 13})};
    for (const char* status : {"대기", "진행 중", "확인 대기", "멈춤", "실패", "완료"}) {
      legend.push_back(renewalStatusBadge(status));
    }
    return engine::SingleChildScrollView(
        {.key = engine::ValueKey(std::string("renewal.board.grouped-list")),
         .child = engine::Column(
             {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
              .spacing = 16,
              .children = {renewalPanel(engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                        .children = std::move(rows)}),
                                        {.padding = engine::EdgeInsets::symmetric(20, 8)}),
                           engine::Wrap({.spacing = 8,
                                         .runSpacing = 8,
                                         .crossAxisAlignment = engine::WrapCrossAlignment::center,
                                         .children = std::move(legend)})}})});
  }

  WidgetRef groupHeader(const std::string& name, const std::string& path, int done, int total, bool collapsed) {
    auto weak = weak_.weak();
    const std::string counts = std::to_string(done) + " / " + std::to_string(total) + " 완료";
    WidgetRef content = engine::LayoutBuilder(
        {.builder = [name, path, done, total, collapsed, counts](engine::BuildContext&,
                                                                 const engine::BoxConstraints& c) -> WidgetRef {
          engine::WidgetList children;
          // Upright while open, a quarter turn counter-clockwise while collapsed.
          WidgetRef icon = boardAsset("group", 16);
          children.push_back(collapsed ? engine::Transform::rotate(-std::numbers::pi / 2, icon) : icon);
          children.push_back(kit::Avatar({.initials = firstCharacter(name),
                                          .size = CoreComponentSize::sm,
                                          .shape = CoreAvatarShape::rounded,
                                          .style = CoreAvatarStyle{.diameter = 24,
                                                                   .borderRadius = CoreBorderRadius::circular(6)}}));
          children.push_back(engine::Expanded(
              {.child = engine::Align(
                   {.alignment = engine::Alignment::centerLeft(),
                    .child = kit::Tooltip(
                        {.message = path,
                         .child = renewalText(name, {.maxLines = 1, .size = 15, .weight = engine::FontWeight::w700})})})}));
          if (c.maxWidth > kBoardWideRow) {
            children.push_back(engine::SizedBox(
                {.width = 200,
                 .child = kit::Progress({.value = total > 0 ? static_cast<double>(done) / total : 0.0})}));
          }
          children.push_back(renewalText(counts, {.color = RenewalTokens::mutedText, .maxLines = 1, .size = 13}));
          return engine::Padding({.padding = engine::EdgeInsets::symmetric(0, 12),
                                  .child = engine::Row({.spacing = 10, .children = std::move(children)})});
        }});
    return engine::Semantics(
        {.properties = {.label = name + ", " + counts, .expanded = !collapsed, .button = true},
         .child = kit::Clickable({.key = engine::ValueKey("renewal.board.group." + path),
                                  .child = std::move(content),
                                  .onPressed = [weak, path] {
                                    auto* self = weak.get();
                                    if (!self) return;
                                    self->update([self, path] {
                                      if (!self->collapsedGroups_.erase(path)) self->collapsedGroups_.insert(path);
                                    });
                                  }})});
  }

  WidgetRef row(const RenewalSession& session) {
    const auto& p = widget().props;
    auto rowBuilder = [session, onOpen = p.onOpen](std::function<void()> openMenu) -> WidgetRef {
      const std::string rowKey = renewalSessionRowKey(session);
      return engine::LayoutBuilder(
          {.key = engine::ValueKey("renewal.board.row." + rowKey),
           .builder = [session, onOpen, openMenu, rowKey](engine::BuildContext&,
                                                          const engine::BoxConstraints& c) -> WidgetRef {
             const bool wide = c.maxWidth > kBoardWideRow;
             engine::WidgetList children;
             std::string tip = session.title;
             if (session.detail) tip += "\n" + *session.detail;
             children.push_back(engine::Expanded(
                 {.child = engine::Align(
                      {.alignment = engine::Alignment::centerLeft(),
                       .child = kit::Tooltip(
                           {.message = tip,
                            .child = kit::Clickable({.child = renewalText(session.title, {.maxLines = 2, .size = 14}),
                                                     .onPressed = [onOpen, session] {
                                                       if (onOpen) onOpen(session);
                                                     }})})})}));
             if (session.agentName) {
               engine::WidgetList agent{boardAsset("agent", 16)};
               if (wide) {
                 agent.push_back(
                     renewalText(*session.agentName, {.color = RenewalTokens::secondaryText, .maxLines = 1, .size = 13}));
               }
               children.push_back(kit::Tooltip(
                   {.message = *session.agentName,
                    .child = engine::Row({.mainAxisSize = engine::MainAxisSize::min, .spacing = 6, .children = std::move(agent)})}));
             }
             children.push_back(renewalStatusBadge(session.status));
             children.push_back(kit::Tooltip(
                 {.message = session.title + " 메뉴",
                  .child = kit::Button({.key = engine::ValueKey("renewal.board.menu." + rowKey),
                                        .child = kit::Icon({.name = IconName{"lucide", "ellipsis"},
                                                            .style = CoreIconStyle{.size = 16}}),
                                        .onPressed = openMenu,
                                        .variant = CoreButtonVariant::ghost,
                                        .size = CoreComponentSize::sm,
                                        .shape = CoreButtonShape::square})}));
             return engine::Container(
                 {.padding = engine::EdgeInsets::fromLTRB(wide ? 44 : 0, 10, 0, 10),
                  .decoration = engine::BoxDecoration{.border = engine::Border{.top = boardDividerSide()}},
                  .child = engine::Row({.spacing = 12, .children = std::move(children)})});
           }});
    };
    if (p.menuBuilder) return p.menuBuilder(session, std::move(rowBuilder));
    return rowBuilder([] {});
  }

  std::unique_ptr<engine::TextEditingController> search_;
  std::optional<std::string> selectedProject_;
  std::vector<std::string> selectedAgents_;
  std::optional<std::string> selectedStatus_;
  std::set<std::string> collapsedGroups_;
  platform::WeakPtrFactory<RenewalBoardContentState> weak_{this};
};

}  // namespace

std::unique_ptr<engine::StateBase> RenewalBoardContent::createState() const {
  return std::make_unique<RenewalBoardContentState>();
}

WidgetRef RenewalBoardPage::build(engine::BuildContext&) const {
  const auto& p = props;
  engine::WidgetList actions{
      renewalButton(p.listView ? "보드" : "목록", p.onToggleListView,
                    {.key = engine::ValueKey(std::string("renewal.board.view-toggle"))}),
      renewalButton("새 세션", p.onNewSession, {.key = engine::ValueKey(std::string("renewal.board.new")), .primary = true})};
  WidgetRef body;
  if (p.sessions.empty()) {
    body = renewalPanel(engine::Center(
        {.child = kit::EmptyState({.title = engine::Text("진행 중인 세션이 없어요"),
                                   .description = engine::Text("새 세션을 만들면 에이전트 작업이 여기에 모여요"),
                                   .action = renewalButton("새 세션", p.onNewSession, {.primary = true})})}));
  } else {
    auto shared = std::make_shared<const Props>(p);
    body = RenewalBoardContent(
        {.sessions = p.sessions,
         .listView = p.listView,
         .query = p.query,
         .onQueryChanged = p.onQueryChanged,
         .onOpen = p.actions.open,
         .boardBuilder = [shared](const std::vector<RenewalSession>& visible) -> WidgetRef {
           return RenewalTaskBoard({.sessions = shared->sessions,
                                    .visible = visible,
                                    .columnOrder = shared->columnOrder,
                                    .onReorder = shared->onReorder,
                                    .actions = shared->actions});
         },
         .menuBuilder = [actions = p.actions](const RenewalSession& session,
                                              std::function<WidgetRef(std::function<void()>)> row) {
           return renewalSessionMenuBuilt(session, actions, std::move(row));
         }});
  }
  return engine::Padding(
      {.padding = engine::EdgeInsets::fromLTRB(28, 24, 28, 24),
       .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                .spacing = 20,
                                .children = {renewalPageHeading("작업 보드", "모든 앱의 AI 세션", std::move(actions)),
                                             engine::Expanded({.child = std::move(body)})}})});
}

}  // namespace tarvik
