#include "app/main_window/renewal_task_panel.hpp"

#include "app/main_window/renewal_look.hpp"
#include "app/main_window/renewal_session_menu.hpp"
#include "app/main_window/renewal_shell.hpp"
#include "app/views/tarvik_task_list_row.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/menu/tooltip.hpp"

#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"

#include <map>
#include <set>

namespace tarvik {

using engine::WidgetRef;

CoreBadgeTone renewalTaskRowTone(std::string_view status) {
  if (status == "실패" || status == "중단됨") return CoreBadgeTone::destructive;
  if (status == "완료") return CoreBadgeTone::success;
  if (status == "검토 대기" || status == "확인 대기") return CoreBadgeTone::warning;
  if (status == "실행 중" || status == "진행 중" || status == "준비 중") return CoreBadgeTone::info;
  return CoreBadgeTone::neutral;
}

namespace {

WidgetRef taskPanelIconButton(const std::string& key, const char* icon, const std::string& tooltip,
                              std::function<void()> onPressed, bool secondary = false) {
  return kit::Tooltip(
      {.message = tooltip,
       .child = kit::Button({.key = engine::ValueKey(key),
                             .child = kit::Icon({.name = IconName{"lucide", icon}, .style = CoreIconStyle{.size = 16}}),
                             .onPressed = std::move(onPressed),
                             .variant = secondary ? CoreButtonVariant::secondary : CoreButtonVariant::ghost,
                             .size = CoreComponentSize::sm,
                             .shape = CoreButtonShape::square})});
}

class RenewalTaskPanelState final : public engine::State<RenewalTaskPanel> {
 public:
  WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    engine::WidgetList filters;
    const char* labels[] = {"전체", "진행 중", "확인 대기"};
    for (int i = 0; i < 3; ++i) {
      filters.push_back(kit::Button({.key = engine::ValueKey("renewal.tasks.filter." + std::to_string(i)),
                                     .child = engine::Text(labels[i]),
                                     .onPressed = [this, i] { setState([this, i] { filterIndex_ = i; }); },
                                     .variant = i == filterIndex_ ? CoreButtonVariant::secondary : CoreButtonVariant::ghost,
                                     .size = CoreComponentSize::sm}));
    }

    WidgetRef header = engine::Padding(
        {.padding = engine::EdgeInsets::fromLTRB(16, 12, 8, 8),
         .child = engine::Row(
             {.spacing = 6,
              .children = {renewalText("작업 현황", {.maxLines = 1, .size = 15, .weight = engine::FontWeight::w600}),
                           renewalText(std::to_string(p.sessions.size()),
                                       {.color = RenewalTokens::mutedText, .maxLines = 1, .size = 13}),
                           engine::Spacer(),
                           taskPanelIconButton("renewal.tasks.add", "plus", "새 에이전트 작업", p.onAdd),
                           taskPanelIconButton("renewal.tasks.close", "panel-right", "작업 패널 접기", p.onClose)}})});

    return engine::Container(
        {.key = engine::ValueKey(std::string("renewal.tasks.panel")),
         .decoration = engine::BoxDecoration{.color = RenewalTokens::barSurface,
                                             .border = engine::Border{.left = {RenewalTokens::separator, 1}}},
         .child = engine::Column(
             {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
              .children = {std::move(header),
                           engine::Padding({.padding = engine::EdgeInsets::fromLTRB(12, 0, 12, 8),
                                            .child = engine::Row({.spacing = 4, .children = std::move(filters)})}),
                           engine::Expanded({.child = body()}),
                           engine::Padding({.padding = engine::EdgeInsets::all(12),
                                            .child = renewalButton("작업 보드 열기", p.onOpenBoard,
                                                                   {.height = 32,
                                                                    .key = engine::ValueKey(std::string("renewal.tasks.board")),
                                                                    .quiet = true})})}})});
  }

 private:
  bool shown(const RenewalSession& s) const {
    if (filterIndex_ == 1) return s.column() == 1;
    if (filterIndex_ == 2) return s.column() == 0;
    return true;
  }

  WidgetRef body() {
    const auto& p = widget().props;
    std::vector<std::string> order;
    std::map<std::string, std::vector<const RenewalSession*>> groups;
    for (const auto& s : p.sessions) {
      if (!shown(s)) continue;
      auto& list = groups[s.projectPath];
      if (list.empty()) order.push_back(s.projectPath);
      list.push_back(&s);
    }
    if (order.empty()) {
      return engine::Center({.child = renewalText(filterIndex_ != 0 ? "해당 상태의 작업이 없습니다."
                                                                    : "아직 작업이 없습니다.\n새 작업을 시작해 보세요.",
                                                  {.color = RenewalTokens::mutedText,
                                                   .maxLines = std::nullopt,
                                                   .size = 13,
                                                   .textAlign = engine::TextAlign::center})});
    }
    engine::WidgetList children;
    for (const auto& path : order) {
      const auto& cards = groups.at(path);
      const bool collapsed = collapsedGroups_.contains(path);
      children.push_back(kit::Tooltip(
          {.message = path,
           .child = kit::Button(
               {.key = engine::ValueKey("renewal.tasks.group." + path),
                .child = engine::Row(
                    {.spacing = 8,
                     .children = {engine::Flexible({.child = renewalText(cards.front()->projectName,
                                                                         {.maxLines = 1,
                                                                          .size = 13,
                                                                          .weight = engine::FontWeight::w600})}),
                                  renewalText(std::to_string(cards.size()),
                                              {.color = RenewalTokens::mutedText, .maxLines = 1, .size = 12})}}),
                .leading = kit::Icon({.name = IconName{"lucide", "folder"}, .style = CoreIconStyle{.size = 15}}),
                .trailing = kit::Icon({.name = IconName{"lucide", collapsed ? "chevron-right" : "chevron-down"},
                                       .style = CoreIconStyle{.size = 14}}),
                .onPressed = [this, path] {
                  setState([this, path] {
                    if (!collapsedGroups_.erase(path)) collapsedGroups_.insert(path);
                  });
                },
                .variant = CoreButtonVariant::ghost,
                .size = CoreComponentSize::sm,
                .expand = true})}));
      if (!collapsed) {
        for (const auto* card : cards) children.push_back(row(*card));
      }
      children.push_back(engine::SizedBox({.height = 12}));
    }
    return engine::ListView({.children = std::move(children)});
  }

  WidgetRef row(const RenewalSession& session) {
    const auto& p = widget().props;
    const auto open = [onOpen = p.onOpen, session] {
      if (onOpen) onOpen(session);
    };
    std::string tip = session.title + "\n" + session.status;
    if (session.detail) tip += "\n" + *session.detail;
    const std::string rowKey = renewalSessionRowKey(session);
    WidgetRef taskRow = kit::Tooltip(
        {.message = tip,
         .child = views::TarvikTaskListRow({.key = engine::ValueKey("renewal.tasks.row." + rowKey),
                                            .title = session.title,
                                            .status = session.status,
                                            .detail = session.detail,
                                            .agentLogo = session.agentLogo,
                                            .tone = renewalTaskRowTone(session.status),
                                            .selected = p.selectedId && *p.selectedId == session.id,
                                            .onOpen = open,
                                            .openKey = engine::ValueKey("renewal.tasks.open." + rowKey)})});
    return engine::Padding(
        {.padding = engine::EdgeInsets::symmetric(8, 2),
         .child = RenewalSessionMenu({.session = session,
                                      .child = std::move(taskRow),
                                      .onOpen = open,
                                      .onOpenWorktree = p.onOpenWorktree,
                                      .onAgentSettings = p.onAgentSettings})});
  }

  int filterIndex_ = 0;
  std::set<std::string> collapsedGroups_;
};

}  // namespace

std::unique_ptr<engine::StateBase> RenewalTaskPanel::createState() const {
  return std::make_unique<RenewalTaskPanelState>();
}

}  // namespace tarvik

namespace tarvik {

std::function<WidgetRef(engine::BuildContext&, const RenewalTaskPanelArgs&)> renewalTaskPanelBuilder() {
  return [](engine::BuildContext&, const RenewalTaskPanelArgs& args) -> WidgetRef {
    return RenewalTaskPanel({.sessions = args.sessions ? *args.sessions : std::vector<RenewalSession>{},
                             .onOpen = args.onOpenSession,
                             .onClose = args.onClose,
                             .onAdd = args.onShowAll,
                             .onOpenBoard = args.onShowBoard,
                             .selectedId = args.selectedId,
                             .onOpenWorktree = [open = args.onOpenWorktree](const std::string& path) {
                               if (open) open(path);
                             },
                             .onAgentSettings = args.onAgentSettings});
  };
}

}  // namespace tarvik
