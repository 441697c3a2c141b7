#include "app/customer/editor/customer_editor_composer.hpp"

#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/customer/records/customer_record_fields.hpp"

#include "engine/editing/editable_text.hpp"
#include "engine/editing/text_editing_intents.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "platform/base/errors.hpp"

namespace tarvik {

namespace {

constexpr engine::Color kComposerFill{0xFF1D2025};
constexpr engine::Color kComposerBorder{0xFF31353C};
constexpr engine::Color kComposerHint{0xFF90959B};
constexpr double kComposerDisabledOpacity = 0.45;

/// "보내기", built again only when whether it can send changes: a key that leaves that as
/// it was does not touch the button.
class ComposerSendButton final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::TextEditingController* controller = nullptr;
    bool enabled = true;
    std::function<void()> onSend{};
  };
  explicit ComposerSendButton(Props p) : props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class ComposerSendButtonState final : public engine::State<ComposerSendButton> {
 public:
  void initState() override { listen(); }

  void didUpdateWidget(const ComposerSendButton& old) override {
    if (old.props.controller != widget().props.controller) {
      listen();
    } else {
      sendable_ = sendable();
    }
  }

  void dispose() override { listening_ = {}; }

  engine::WidgetRef build(engine::BuildContext&) override {
    return CustomerButton({.key = engine::ValueKey(std::string(CustomerEditorComposer::kSendKey)),
                           .label = "보내기",
                           .onPressed = sendable_ ? widget().props.onSend : std::function<void()>(),
                           .primary = true,
                           .height = 32});
  }

 private:
  bool sendable() const {
    const auto& p = widget().props;
    return p.enabled && !isBlankText(p.controller->text());
  }

  void listen() {
    sendable_ = sendable();
    listening_ = widget().props.controller->addListener([this] {
      const bool now = sendable();
      if (now != sendable_) setState([&] { sendable_ = now; });
    });
  }

  bool sendable_ = false;
  engine::Subscription listening_;
};

std::unique_ptr<engine::StateBase> ComposerSendButton::createState() const {
  return std::make_unique<ComposerSendButtonState>();
}

}  // namespace

bool CustomerEditorComposer::canSend() const {
  return props.enabled && props.controller != nullptr && !isBlankText(props.controller->text());
}

engine::WidgetRef CustomerEditorComposer::build(engine::BuildContext&) const {
  if (props.controller == nullptr) throw platform::ArgumentError("controller", "the composer needs a text controller");
  const engine::TextStyle text = customerTextStyle({.height = 1.5, .size = 15});
  // Enter breaks the line (a multi-line field's submit); nothing here sends by a key. The
  // field paints in a layer of its own, as the kit's fields do: a key repaints the text,
  // not the panel around it.
  engine::WidgetRef field = engine::DefaultTextEditingShortcuts(
      {.child = engine::RepaintBoundary({.child = engine::EditableText({.key = engine::ValueKey(std::string(kFieldKey)),
                                                  .controller = props.controller,
                                                  .focusNode = props.focus,
                                                  .style = text,
                                                  .readOnly = !props.enabled,
                                                  .maxLines = 4,
                                                  .minLines = 1,
                                                  .cursorColor = kCustomerTextColor,
                                                  .placeholder = props.hint,
                                                  .placeholderStyle = customerTextStyle(
                                                      {.color = kComposerHint, .height = 1.5, .size = 15})})})});
  // The wrappers stay while the composer is enabled: adding them would build the field
  // anew, and its focus node would be left without its place.
  field = engine::ExcludeFocus(
      {.excluding = !props.enabled,
       .child = engine::IgnorePointer({.ignoring = !props.enabled, .child = std::move(field)})});

  engine::WidgetRef send =
      ComposerSendButton({.controller = props.controller, .enabled = props.enabled, .onSend = props.onSend});
  // A layer of its own: a key, the caret's blink and the button's state repaint the
  // composer alone, not the conversation beside it.
  return engine::RepaintBoundary({.child = engine::Opacity(
      {.opacity = props.enabled ? 1.0 : kComposerDisabledOpacity,
       .child = engine::Container(
           {.key = engine::ValueKey(std::string(kKey)),
            .padding = engine::EdgeInsets::only(16, 14, 12, 12),
            .decoration = engine::BoxDecoration{.color = kComposerFill,
                                                .border = engine::Border::all(kComposerBorder),
                                                .borderRadius = engine::BorderRadius::circular(16)},
            .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                     .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                     .spacing = 10,
                                     .children = {std::move(field),
                                                  engine::Align({.alignment = engine::Alignment::centerRight(),
                                                                 .child = std::move(send)})}})})})});
}

}  // namespace tarvik
