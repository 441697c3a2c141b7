#include "app/main_window/renewal_title_bar.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/control/command_search.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/display/avatar.hpp"
#include "app/design/components/display/badge.hpp"
#include "app/design/components/display/empty_state.hpp"
#include "app/design/components/display/kbd.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/overlay/popover.hpp"
#include "app/main_window/renewal_look.hpp"
#include "app/projects/project_path_rules.hpp"
#include "app/views/tarvik_account_header.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_navigation_item.hpp"
#include "engine/widgets/text.hpp"
#include "platform/base/errors.hpp"
#include "platform/text/utf8.hpp"

#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/semantics_widgets.hpp"

#include <utf8proc.h>

#include <array>
#include <cstddef>

namespace tarvik {

namespace {

engine::Key titleKey(std::string name) { return engine::ValueKey(std::move(name)); }

bool titleHasText(std::string_view text) { return text.find_first_not_of(" \t\r\n") != std::string_view::npos; }

std::string_view titleTrimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

constexpr std::array<RenewalShortcutInfo, 3> kRenewalShortcuts{{
    {"명령 검색", engine::LogicalKeyboardKey::character(U'k'), "K"},
    {"설정", engine::LogicalKeyboardKey::character(U','), ","},
    {"계정 메뉴", engine::LogicalKeyboardKey::character(U'e'), "E"},
}};

struct TitleAssetRow {
  std::string_view name;
  double width;
  double height;
};
constexpr std::array<TitleAssetRow, 4> kTitleAssets{{
    {"chevron", 14, 14},
    {"traffic", 52, 12},
    {"search", 16, 16},
    {"role-dot", 6, 6},
}};

struct RenewalCommandRow {
  const char* label;
  const char* key;
  const char* keywords;
};
constexpr std::array<RenewalCommandRow, 3> kCommandRows{{
    {"배포 관리", "renewal.command.deploy", "배포 deployment deploy"},
    {"스토어 스크린샷 만들기", "renewal.command.storeScreenshots", "스토어 스크린샷 만들기 store screenshots"},
    {"작업 현황 · 리소스 관리", "renewal.command.resources", "작업 현황 리소스 관리 resources tasks"},
}};

std::string titleLastPathComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

engine::WidgetRef titleStatusBadge(const RenewalTitlebar::Props& p) {
  if (p.connectionBadge) return p.connectionBadge;
  const std::string label = p.roleLabel.value_or("로컬");
  const bool admin = label == "Admin";
  return kit::Badge({.tone = admin ? CoreBadgeTone::info : CoreBadgeTone::warning,
                     .form = CoreBadgeForm::label,
                     .size = CoreComponentSize::md,
                     .label = engine::Text(label),
                     .icon = admin ? RenewalTitlebar::asset("role-dot") : engine::WidgetRef{},
                     .showDot = !admin});
}

engine::WidgetRef titleAccountMenu(const RenewalTitlebar::Props& p) {
  kit::PopoverController* menu = p.accountMenu;
  auto closing = [menu](std::function<void()> then) {
    return [menu, then] {
      if (menu) menu->close();
      if (then) then();
    };
  };
  return engine::SizedBox(
      {.width = RenewalTitlebar::kMenuWidth,
       .child = engine::Column({.key = titleKey("renewal.account-menu"),
                                .mainAxisSize = engine::MainAxisSize::min,
                                .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                .spacing = 2,
                                .children = {views::TarvikAccountHeader({.name = p.accountName, .detail = p.accountEmail}),
                                             views::TarvikAccountMenuItem({.label = "계정 설정", .onTap = closing(p.onAccountSettings)}),
                                             views::TarvikAccountMenuItem({.label = "멤버 · 권한", .onTap = closing(p.onMembers)}),
                                             views::TarvikAccountMenuItem({.label = "단축키", .onTap = closing(p.onShowShortcuts)}),
                                             views::TarvikAccountMenuItem({.label = "로그아웃",
                                                                           .onTap = closing(p.onSignOut),
                                                                           .destructive = true})}})});
}

engine::WidgetRef titleAccountAvatar(const RenewalTitlebar::Props& p) {
  kit::PopoverController* menu = p.accountMenu;
  engine::WidgetRef avatar = kit::Tooltip(
      {.message = "계정 및 설정",
       .child = engine::Semantics(
           {.properties = {.label = std::string("계정 및 설정"), .button = true},
            .child = kit::Clickable({.key = titleKey("renewal.account"),
                                     .child = kit::Avatar({.initials = renewalAvatarLetter(p.accountName, p.accountEmail,
                                                                                           p.workspaceName),
                                                           .size = CoreComponentSize::sm}),
                                     .onPressed = [menu] {
                                       if (menu) menu->show();
                                     }})})});
  if (!menu) return avatar;
  return kit::Popover({.placement = CorePopoverPlacement::bottomEnd,
                       .controller = menu,
                       .trigger = CorePopoverTrigger::manual,
                       .modal = true,
                       .closeOnAncestorScroll = false,
                       .style = CorePopoverStyle{.popupStyle = CorePopupStyle{.borderRadius = CoreBorderRadius::circular(14)},
                                                 .offset = 8},
                       .content = titleAccountMenu(p),
                       .child = std::move(avatar)});
}

engine::WidgetRef titleTaskPanelToggle(const RenewalTitlebar::Props& p) {
  return kit::Tooltip(
      {.message = p.taskPanelOpen ? "작업 패널 접기" : "작업 현황 보기",
       .child = kit::Button({.key = titleKey("renewal.tasks.toggle"),
                             .child = kit::Icon({.name = {"lucide", "panel-right"}, .style = CoreIconStyle{.size = 18}}),
                             .onPressed = p.onToggleTaskPanel,
                             .variant = p.taskPanelOpen ? CoreButtonVariant::secondary : CoreButtonVariant::ghost,
                             .size = CoreComponentSize::sm,
                             .shape = CoreButtonShape::square})});
}

}  // namespace

const RenewalShortcutInfo& renewalShortcutInfo(RenewalShortcut shortcut) {
  return kRenewalShortcuts.at(static_cast<std::size_t>(shortcut));
}

std::string renewalBreadcrumb(const RenewalBreadcrumbInput& in) {
  switch (in.destination) {
    case RenewalDestination::workbench:
      return {};
    case RenewalDestination::account:
      return in.accountTitle;
    default:
      break;
  }
  if (in.taskLabel) return *in.taskLabel;
  if (in.destination == RenewalDestination::apps && in.detailAppName) return "앱 / " + *in.detailAppName;
  std::string label(renewalDestinationLabel(in.destination));
  if (in.destination == RenewalDestination::knowledge && in.folder) {
    std::optional<std::string> name;
    if (in.projects) {
      for (const ProjectEntry& entry : *in.projects) {
        if (isSameProjectPath(entry.path, *in.folder)) {
          name = entry.name;
          break;
        }
      }
    }
    if (!name) {
      name = titleLastPathComponent(*in.folder);
      if (name->empty() || *name == "/") name = *in.folder;
    }
    label += " / " + *name;
  }
  return label;
}

std::string renewalWorkspaceName(const std::optional<std::string>& workspaceName, const std::vector<ProjectEntry>& projects,
                                 const std::optional<std::string>& folder) {
  if (workspaceName && titleHasText(*workspaceName)) return *workspaceName;
  if (folder) {
    for (const ProjectEntry& entry : projects) {
      if (entry.path == *folder && titleHasText(entry.name)) return entry.name;
    }
  }
  if (!folder) return "Tarvik";
  return titleLastPathComponent(*folder);
}

std::string renewalAvatarLetter(std::string_view accountName, std::string_view accountEmail, std::string_view workspaceName) {
  for (std::string_view text : {accountName, accountEmail, workspaceName}) {
    const std::string_view trimmed = titleTrimmed(text);
    if (trimmed.empty()) continue;
    const std::u32string codePoints = platform::toCodePoints(platform::decodeUtf8Tolerant(trimmed));
    std::string out;
    platform::appendUtf8(out, codePoints.front());
    return out;
  }
  return {};
}

double RenewalTitlebar::searchWidth(double width) {
  if (width >= 900) return 380;
  if (width >= 750) return 280;
  return 180;
}

engine::WidgetRef RenewalTitlebar::asset(std::string_view name) {
  for (const TitleAssetRow& row : kTitleAssets) {
    if (row.name == name) {
      return renewalAsset("titlebar-" + std::string(name), row.width, row.height,
                          titleKey("renewal.titlebar.asset." + std::string(name)));
    }
  }
  throw platform::ArgumentError("name", "not a title bar picture", std::string(name));
}

engine::WidgetRef RenewalTitlebar::build(engine::BuildContext&) const {
  const Props p = props;
  return engine::Container(
      {.key = titleKey("renewal.titlebar"),
       .height = kHeight,
       .decoration = engine::BoxDecoration{.color = RenewalTokens::barSurface,
                                           .border = engine::Border{.bottom = engine::BorderSide{
                                                                        RenewalTokens::separator, 1, engine::BorderStyle::solid}}},
       .child = engine::Padding(
           {.padding = engine::EdgeInsets::symmetric(12, 0),
            .child = engine::LayoutBuilder(
                {.builder = [p](engine::BuildContext&, const engine::BoxConstraints& constraints) -> engine::WidgetRef {
                  // The bar's own width decides, padding included.
                  const double width = constraints.maxWidth + 24;
                  const bool roomy = width >= 750;
                  engine::WidgetList left{views::TarvikSidebarToggle({.key = titleKey("renewal.sidebar.toggle"),
                                                                      .collapsed = p.sidebarCollapsed,
                                                                      .onPressed = p.onToggleSidebar})};
                  left.push_back(engine::SizedBox({.width = 8}));
                  left.push_back(engine::Flexible(
                      {.flex = 3, .child = p.workspaceMenu ? p.workspaceMenu : engine::WidgetRef(engine::SizedBox({}))}));
                  if (roomy && !p.breadcrumb.empty()) {
                    left.push_back(engine::Padding(
                        {.padding = engine::EdgeInsets::symmetric(8, 0),
                         .child = renewalText("/", {.color = RenewalTokens::mutedText,
                                                    .key = titleKey("renewal.path.separator"),
                                                    .maxLines = 1,
                                                    .weight = engine::FontWeight::w400})}));
                    left.push_back(engine::Flexible(
                        {.flex = 1,
                         .child = engine::ConstrainedBox(
                             {.constraints = {.maxWidth = 260},
                              .child = kit::Tooltip(
                                  {.message = p.breadcrumb,
                                   .child = renewalText(p.breadcrumb, {.key = titleKey("renewal.breadcrumb"),
                                                                       .maxLines = 1,
                                                                       .weight = engine::FontWeight::w600})})})}));
                  }
                  engine::WidgetList right;
                  if (roomy) {
                    right.push_back(engine::KeyedSubtree({.key = titleKey("renewal.account.status"), .child = titleStatusBadge(p)}));
                  }
                  if (p.onToggleTaskPanel) right.push_back(titleTaskPanelToggle(p));
                  right.push_back(titleAccountAvatar(p));

                  engine::WidgetRef search = engine::SizedBox(
                      {.key = titleKey("renewal.command-search.frame"),
                       .width = searchWidth(width),
                       .child = kit::CommandSearch({.key = titleKey("renewal.search"),
                                                    .size = CoreCommandSize::md,
                                                    .placeholder = "앱, 세션, 파일 검색 · 명령 실행",
                                                    .icon = asset("search"),
                                                    .shortcut = kit::Kbd({.key = titleKey("renewal.search.shortcut"),
                                                                          .keys = {"Ctrl", "K"}}),
                                                    .onPressed = p.onSearch})});
                  return engine::Row(
                      {.crossAxisAlignment = engine::CrossAxisAlignment::center,
                       .children = {engine::Expanded({.child = engine::Row({.children = std::move(left)})}),
                                    engine::Padding({.padding = engine::EdgeInsets::symmetric(12, 0), .child = std::move(search)}),
                                    engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                                                 .spacing = 10,
                                                 .children = std::move(right)})}});
                }})})});
}

std::string renewalLowerCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : platform::toCodePoints(platform::decodeUtf8Tolerant(text))) {
    platform::appendUtf8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
  }
  return out;
}

std::vector<RenewalCommandEntry> renewalCommandEntries(std::string_view query, const std::vector<ProjectEntry>& projects,
                                                       const std::vector<RenewalSession>& sessions, bool folderOpen,
                                                       const RenewalCommandActions& actions) {
  std::vector<RenewalCommandEntry> out;
  const auto contains = [query](std::string_view text) { return renewalLowerCase(text).find(query) != std::string::npos; };
  for (const ProjectEntry& entry : projects) {
    if (!contains(entry.name)) continue;
    out.push_back({.label = "앱 · " + entry.name, .action = [select = actions.selectApp, entry] {
                     if (select) select(entry);
                   }});
  }
  for (const RenewalSession& session : sessions) {
    if (!contains(session.title)) continue;
    out.push_back({.label = "세션 · " + session.title, .action = [open = actions.openSession, session] {
                     if (open) open(session);
                   }});
  }
  for (const RenewalCommandRow& row : kCommandRows) {
    if (std::string_view(row.keywords).find(query) == std::string_view::npos) continue;
    std::function<void()> action;
    const std::string_view key = row.key;
    if (key == "renewal.command.resources") {
      action = actions.openTaskPanel;
    } else {
      const RenewalDestination destination =
          key == "renewal.command.deploy" ? RenewalDestination::deploy : RenewalDestination::storeScreenshots;
      action = [go = actions.go, destination] {
        if (go) go(destination);
      };
    }
    out.push_back({.label = row.label, .key = row.key, .action = std::move(action)});
  }
  if (query.empty()) {
    out.push_back({.label = "현재 앱의 파일 검색",
                   .key = "renewal.command.searchFiles",
                   .action = folderOpen ? actions.searchWorkspace : std::function<void()>{}});
    out.push_back({.label = "대시보드로 이동", .key = "renewal.command.home", .action = [go = actions.go] {
                     if (go) go(RenewalDestination::home);
                   }});
    out.push_back({.label = "설정 열기", .key = "renewal.command.settings", .action = actions.settings});
  }
  return out;
}

namespace {

class RenewalCommandResultsState final : public engine::State<RenewalCommandResults> {
 public:
  engine::WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    engine::WidgetList rows;
    for (RenewalCommandEntry& entry : renewalCommandEntries(query_, p.projects, p.sessions, p.folderOpen, p.actions)) {
      rows.push_back(views::TarvikButton({.key = entry.key ? titleKey(*entry.key) : engine::Key{},
                                          .label = entry.label,
                                          .onPressed = entry.action,
                                          .quiet = true,
                                          .height = 40,
                                          .expand = true,
                                          .listStyle = true}));
    }
    return engine::SizedBox(
        {.width = RenewalCommandResults::kWidth,
         .height = RenewalCommandResults::kHeight,
         .child = engine::Column(
             {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
              .children = {kit::TextField({.key = titleKey("renewal.command.query"),
                                           .autofocus = true,
                                           .hintText = std::string("앱 또는 세션 검색"),
                                           .onChanged =
                                               [this](const std::string& text) {
                                                 setState([&] { query_ = renewalLowerCase(text); });
                                               }}),
                           engine::SizedBox({.height = 12}),
                           rows.empty() ? engine::Expanded({.child = noResults()}) : engine::Expanded({.child = engine::SingleChildScrollView(
                                                 {.child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                           .spacing = 2,
                                                                           .children = std::move(rows)})})})}})});
  }

 private:
  static engine::WidgetRef noResults() {
    return engine::Center(
        {.child = kit::EmptyState({.key = titleKey("renewal.command.empty"),
                                   .title = engine::Text("검색 결과가 없어요"),
                                   .description = engine::Text("다른 이름으로 찾아보세요."),
                                   .variant = CoreEmptyStateVariant::compact,
                                   .tone = CoreEmptyStateTone::neutral,
                                   .showIcon = false,
                                   .style = CoreEmptyStateStyle{.padding = CoreEdgeInsets{}, .maxWidth = 240}})});
  }

  std::string query_;
};

}  // namespace

std::unique_ptr<engine::StateBase> RenewalCommandResults::createState() const {
  return std::make_unique<RenewalCommandResultsState>();
}

}  // namespace tarvik
