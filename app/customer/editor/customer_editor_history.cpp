#include "app/customer/editor/customer_editor_history.hpp"

#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/customer/editor/customer_editor_icon.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/semantics_widgets.hpp"

#include <chrono>

namespace tarvik {

namespace {

constexpr engine::Color kHistoryLine{0xFF31353C};
constexpr engine::Color kHistoryGrey{0xFF90959B};

}  // namespace

std::string CustomerEditorHistory::ageLabel(const CustomerProject& project, const CustomerRevision& revision,
                                            bool first, platform::WallTime now) {
  if (first && project.startedFromBase() && revision.id != project.currentRevisionId) return "처음";
  const auto age = now - revision.createdAt;
  if (age >= std::chrono::seconds(0) && age < std::chrono::seconds(60)) return "방금";
  // The day as the server wrote it: its times arrive in UTC.
  const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(revision.createdAt)};
  return std::to_string(static_cast<unsigned>(day.month())) + "월 " + std::to_string(static_cast<unsigned>(day.day())) +
         "일";
}

engine::WidgetRef CustomerEditorHistory::build(engine::BuildContext&) const {
  const CustomerProject& project = props.project;
  engine::WidgetList rows{engine::Padding(
      {.padding = engine::EdgeInsets::only(0, 0, 0, 8),
       .child = customerText("변경 기록", {.height = 1.4, .size = 15, .weight = engine::FontWeight::w600})})};
  if (project.revisions.empty()) {
    rows.push_back(customerText("수정한 내용이 여기에 쌓여요.", {.color = kHistoryGrey, .size = 13}));
  }
  for (std::size_t i = project.revisions.size(); i-- > 0;) {
    const CustomerRevision& revision = project.revisions[i];
    const bool current = revision.id == project.currentRevisionId;
    engine::WidgetList line{
        CustomerEditorIcon({.name = current ? "editor-history-current" : "editor-history-past", .size = 14}),
        engine::Expanded({.child = engine::Column(
                              {.mainAxisSize = engine::MainAxisSize::min,
                               .crossAxisAlignment = engine::CrossAxisAlignment::start,
                               .children = {customerText(revision.label,
                                                         {.color = current ? kCustomerTextColor : kHistoryGrey,
                                                          .height = 1.45,
                                                          .size = 14,
                                                          .weight = engine::FontWeight::w500}),
                                            customerText(ageLabel(project, revision, i == 0, props.now),
                                                         {.color = kHistoryGrey, .height = 1.4, .size = 12})}})})};
    if (!current && props.allowRestore) {
      std::function<void()> restore;
      if (props.onRestore) restore = [onRestore = props.onRestore, id = revision.id] { onRestore(id); };
      line.push_back(CustomerButton({.key = engine::ValueKey("editor.revision.restore." + revision.id),
                                     .label = "되돌리기",
                                     .onPressed = std::move(restore),
                                     .quiet = true,
                                     .height = 32,
                                     .leading = CustomerEditorIcon({.name = "editor-restore", .size = 14})}));
    }
    rows.push_back(engine::Semantics(
        {.key = engine::ValueKey("editor.revision." + revision.id),
         .properties = {.label = std::string(current ? "현재 버전" : "이전 버전")},
         .container = true,
         .child = engine::Container(
             {.padding = engine::EdgeInsets::symmetric(0, 10),
              .decoration = engine::BoxDecoration{.border = engine::Border{
                                                      .top = engine::BorderSide{kHistoryLine, 1, engine::BorderStyle::solid}}},
              .child = engine::Row({.spacing = 10, .children = std::move(line)})})}));
  }
  return engine::Container(
      {.key = engine::ValueKey(std::string("editor.history")),
       .padding = engine::EdgeInsets::all(16),
       .decoration = engine::BoxDecoration{.border = engine::Border{
                                               .left = engine::BorderSide{kHistoryLine, 1, engine::BorderStyle::solid}}},
       .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                .children = std::move(rows)})});
}

}  // namespace tarvik
