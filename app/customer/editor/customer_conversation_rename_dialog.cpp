#include "app/customer/editor/customer_conversation_rename_dialog.hpp"

#include "app/cloud/workspace/customer_dialog.hpp"
#include "app/cloud/workspace/customer_field.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/customer/records/customer_record_fields.hpp"

#include "app/design/components/form/text_field.hpp"
#include "app/design/components/overlay/dialog.hpp"

#include "engine/editing/text_editing_intents.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/widgets/basic.hpp"
#include "platform/text/utf8.hpp"

#include <any>

namespace tarvik {

namespace {

constexpr engine::Color kRenameGrey{0xFF90959B};

class RenameDialogState final : public engine::State<CustomerConversationRenameDialog> {
 public:
  void initState() override { title_.setText(widget().props.currentTitle); }

  engine::WidgetRef build(engine::BuildContext&) override {
    return CustomerDialog(
        {.children = {customerText("대화 이름 바꾸기", {.height = 1.4, .size = 20, .weight = engine::FontWeight::w700}),
                      engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                      .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                      .spacing = 6,
                                      // The field brings its own editing keys (Enter submits) wherever the dialog opens.
                                      .children = {engine::DefaultTextEditingShortcuts({.child = kit::TextField(
                                                       {.key = engine::ValueKey(std::string("editor.conversation.rename-field")),
                                                        .controller = &title_,
                                                        .autofocus = true,
                                                        .textFieldStyle = CustomerField::baseStyle(true, false),
                                                        .onSubmitted = [this](const std::string&) { save(); }})}),
                                                   customerText("120자 이내로 입력해 주세요.",
                                                                {.color = kRenameGrey, .size = 12})}}),
                      engine::Row({.children = {CustomerButton({.key = engine::ValueKey(std::string("editor.conversation.rename-cancel")),
                                                                .label = "취소",
                                                                .onPressed = widget().props.onCancel,
                                                                .quiet = true}),
                                                engine::Spacer(),
                                                CustomerButton({.key = engine::ValueKey(std::string("editor.conversation.rename-save")),
                                                                .label = "저장",
                                                                .onPressed = [this] { save(); },
                                                                .primary = true})}})},
         .maxWidth = 520,
         .fixedWidth = true});
  }

 private:
  void save() {
    const auto title = CustomerConversationRenameDialog::accepted(title_.text());
    if (title && widget().props.onSave) widget().props.onSave(*title);
  }

  engine::TextEditingController title_;
};

}  // namespace

std::optional<std::string> CustomerConversationRenameDialog::accepted(const std::string& text) {
  std::string title = trimmedUnicodeText(text);
  const std::size_t length = platform::utf16Length(title);
  if (length == 0 || length > kMaxTitleLength) return std::nullopt;
  return title;
}

std::unique_ptr<engine::StateBase> CustomerConversationRenameDialog::createState() const {
  return std::make_unique<RenameDialogState>();
}

awaitable<std::optional<std::string>> showCustomerConversationRenameDialog(engine::BuildContext& context,
                                                                          std::string currentTitle) {
  kit::DialogBuilder builder = [currentTitle](engine::BuildContext&) -> engine::WidgetRef {
    return engine::Builder({.builder = [currentTitle](engine::BuildContext& inner) -> engine::WidgetRef {
      engine::BuildContext* at = &inner;
      return CustomerConversationRenameDialog(
          {.currentTitle = currentTitle,
           .onSave = [at](const std::string& title) { kit::closeDialogRouteOf(*at, std::any(title)); },
           .onCancel = [at] { kit::closeDialogRouteOf(*at, std::any()); }});
    }});
  };
  const auto route = kit::showDialog(std::move(builder), context,
                                     kit::ShowDialogOptions{.barrierColor = engine::Color(0x99000000)});
  co_return co_await route->result<std::string>();
}

}  // namespace tarvik
