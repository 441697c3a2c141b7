#include "app/customer/editor/customer_saved_request.hpp"

#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/customer/editor/customer_build_badge.hpp"
#include "app/customer/editor/customer_editor_icon.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"

namespace tarvik {

namespace {

constexpr engine::Color kRequestBubble{0xFF2B3E6F};
constexpr engine::Color kRequestGrey{0xFF90959B};
constexpr engine::Color kRequestPanel{0xFF1D2025};
constexpr engine::Color kRequestPanelBorder{0xFF2A2E34};

engine::WidgetRef requestStep(const char* text) {
  return engine::Row({.spacing = 8,
                      .children = {CustomerEditorIcon({.name = "editor-step-done", .size = 16}),
                                   engine::Flexible({.child = customerText(text, {.size = 13})})}});
}

}  // namespace

std::string CustomerSavedRequest::revisionLabel(const CustomerProject& project,
                                                const std::optional<std::string>& revisionId) {
  if (revisionId) {
    for (const CustomerRevision& revision : project.revisions) {
      if (revision.id == *revisionId) return revision.label;
    }
  }
  return "저장된 버전";
}

std::string CustomerSavedRequest::stateLabel(const CustomerConversationMessage& message) {
  if (message.active()) return "고치는 중";
  if (message.state == "cancelled") return "취소됨";
  return "수정 실패";
}

engine::WidgetRef CustomerSavedRequest::build(engine::BuildContext&) const {
  const CustomerConversationMessage& message = props.message;
  const bool succeeded = message.state == "succeeded";
  engine::WidgetList children{engine::Align(
      {.alignment = engine::Alignment::centerRight(),
       .child = engine::ConstrainedBox(
           {.constraints = engine::BoxConstraints{.maxWidth = 320},
            .child = engine::Container(
                {.padding = engine::EdgeInsets::symmetric(14, 10),
                 .decoration = engine::BoxDecoration{.color = kRequestBubble,
                                                     .borderRadius = engine::BorderRadius::circular(14)},
                 .child = customerText(message.instruction, {.size = 14})})})})};
  if (props.showOutcome && succeeded && props.appliedText) {
    children.push_back(customerText(*props.appliedText, {.color = kRequestGrey, .size = 13}));
  }
  if (props.showOutcome) {
    engine::WidgetList outcome;
    if (succeeded && props.detailedSteps) {
      outcome = {requestStep("수정 요청 전달됨"), requestStep("화면 수정 완료"), requestStep("미리보기에 반영")};
    } else if (succeeded) {
      outcome = {engine::Align(
          {.alignment = engine::Alignment::centerLeft(),
           .child = CustomerBuildBadge(
               {.label = "반영됨 " + revisionLabel(props.project, message.revisionId), .compact = true})})};
    } else {
      // A failure is drawn in the warning colours, never in the green of a change that
      // went through.
      outcome.push_back(engine::Align(
          {.alignment = engine::Alignment::centerLeft(),
           .child = CustomerBuildBadge({.label = stateLabel(message), .warning = message.state == "failed"})}));
      if (message.revisionId) {
        outcome.push_back(
            customerText(revisionLabel(props.project, message.revisionId), {.color = kRequestGrey, .size = 12}));
      }
      if (message.state == "failed" || message.state == "cancelled") {
        std::function<void()> rewrite;
        if (props.onRewrite) {
          rewrite = [onRewrite = props.onRewrite, instruction = message.instruction] { onRewrite(instruction); };
        }
        outcome.push_back(engine::Align(
            {.alignment = engine::Alignment::centerLeft(),
             .child = CustomerButton({.key = engine::ValueKey("editor.message.rewrite." + message.id),
                                      .label = "요청 다시 쓰기",
                                      .onPressed = std::move(rewrite),
                                      .quiet = true,
                                      .height = 32})}));
      }
    }
    children.push_back(engine::Container(
        {.padding = engine::EdgeInsets::all(12),
         .decoration = engine::BoxDecoration{.color = kRequestPanel,
                                             .border = engine::Border::all(kRequestPanelBorder),
                                             .borderRadius = engine::BorderRadius::circular(12)},
         .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                  .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                  .spacing = 8,
                                  .children = std::move(outcome)})}));
  }
  return engine::KeyedSubtree(
      {.key = engine::ValueKey("editor.message." + message.id),
       .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                .spacing = 12,
                                .children = std::move(children)})});
}

}  // namespace tarvik
