#include "app/customer/editor/customer_editor_confirm.hpp"

#include "app/cloud/workspace/customer_dialog.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_text.hpp"

#include "app/design/components/overlay/dialog.hpp"

#include "engine/widgets/basic.hpp"

#include <any>

namespace tarvik {

awaitable<bool> confirmInCustomerEditor(engine::BuildContext& context, CustomerEditorQuestion q) {
  kit::DialogBuilder builder = [q](engine::BuildContext&) -> engine::WidgetRef {
    return engine::Builder({.builder = [q](engine::BuildContext& inner) -> engine::WidgetRef {
      engine::BuildContext* at = &inner;
      return CustomerDialog(
          {.children = {customerText(q.title, {.height = 1.4, .size = 20, .weight = engine::FontWeight::w700}),
                        customerText(q.body, {.color = engine::Color(0xFF90959Bu), .height = 1.55, .size = 14}),
                        engine::Row({.children = {CustomerButton({.key = engine::ValueKey(std::string("editor.dialog.no")),
                                                                  .label = q.no,
                                                                  .onPressed = [at] { kit::closeDialogRouteOf(*at, std::any(false)); }}),
                                                  engine::Spacer({}),
                                                  CustomerButton({.key = engine::ValueKey(std::string("editor.dialog.yes")),
                                                                  .label = q.yes,
                                                                  .onPressed = [at] { kit::closeDialogRouteOf(*at, std::any(true)); },
                                                                  .primary = q.yesPrimary,
                                                                  .danger = q.yesDanger})}})},
           .maxWidth = 520,
           .fixedWidth = true});
    }});
  };
  const auto route = kit::showDialog(std::move(builder), context,
                                     kit::ShowDialogOptions{.barrierColor = engine::Color(0x99000000)});
  const std::optional<bool> answer = co_await route->result<bool>();
  co_return answer.value_or(false);
}

awaitable<bool> confirmCustomerConversationDelete(engine::BuildContext& context) {
  // A named question: GCC 12 destroys an aggregate temporary inside a co_await operand twice.
  const CustomerEditorQuestion question{.title = "대화를 삭제할까요?",
                                        .body = "대화 목록에서 사라져요. 만들어진 앱과 버전은 그대로 남아요.",
                                        .no = "취소",
                                        .yes = "삭제",
                                        .yesDanger = true};
  co_return co_await confirmInCustomerEditor(context, question);
}

}  // namespace tarvik
