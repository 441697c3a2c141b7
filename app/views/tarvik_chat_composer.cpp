#include "app/views/tarvik_chat_composer.hpp"

#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "engine/widgets/container.hpp"

#include "engine/editing/editable_text.hpp"
#include "engine/editing/text_editing_intents.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/widgets/actions.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "platform/base/errors.hpp"

namespace tarvik::views {
namespace chat_composer_detail {

constexpr std::uint32_t kFill = 0xFF272B31;
constexpr std::uint32_t kBorder = 0xFF31353C;
constexpr std::uint32_t kText = 0xFFF4F5F6;
constexpr std::uint32_t kPlaceholder = 0xFF90959B;
constexpr double kTextSize = 15;
constexpr double kBusyOpacity = 0.45;

bool hasMoreThanBlanks(const std::string& text) {
  return text.find_first_not_of(" \t\n\r\f\v") != std::string::npos;
}

engine::TextStyle composerText(std::uint32_t color, double tracking) {
  engine::TextStyle style = tarvikInterfaceText(kTextSize, engine::FontWeight::w400, color);
  style.height = 1.4;
  style.letterSpacing = tracking * kTextSize;
  return style;
}

}  // namespace chat_composer_detail

bool TarvikChatComposer::canSend() const {
  using namespace chat_composer_detail;
  if (props.busy || props.blocked || props.controller == nullptr) return false;
  const engine::TextEditingValue& value = props.controller->value();
  if (value.isComposing()) return false;
  return props.allowEmpty || hasMoreThanBlanks(value.text);
}

void TarvikChatComposer::send() const {
  if (!canSend() || !props.onSend) return;
  props.onSend(props.controller->text());
}

void TarvikChatComposer::sendByKey() const {
  if (props.controller == nullptr || !chat_composer_detail::hasMoreThanBlanks(props.controller->text())) return;
  send();
}

engine::WidgetRef TarvikChatComposer::build(engine::BuildContext&) const {
  using namespace chat_composer_detail;
  if (props.controller == nullptr) throw platform::ArgumentError("controller", "a chat composer needs a text controller");
  const TarvikChatComposer self = *this;
  auto byKey = [self] { self.sendByKey(); };
  engine::WidgetRef field = engine::CallbackShortcuts(
      {.bindings = {{engine::SingleActivator{.trigger = engine::LogicalKeyboardKey::enter}, byKey},
                    {engine::SingleActivator{.trigger = engine::LogicalKeyboardKey::numpadEnter}, byKey}},
       // The text-editing defaults only break the line on a bare Enter, which sends here.
       .child = engine::Shortcuts(
           {.shortcuts = {{engine::SingleActivator{.trigger = engine::LogicalKeyboardKey::enter, .shift = true},
                           engine::intent<engine::SubmitTextIntent>()},
                          {engine::SingleActivator{.trigger = engine::LogicalKeyboardKey::numpadEnter, .shift = true},
                           engine::intent<engine::SubmitTextIntent>()}},
            .child = engine::EditableText({.key = props.fieldKey,
                                      .controller = props.controller,
                                      .focusNode = props.focusNode,
                                      .style = composerText(kText, -0.01),
                                      .readOnly = props.busy,
                                      .maxLines = 4,
                                      .minLines = 1,
                                      .cursorColor = engine::Color(kText),
                                      .placeholder = props.placeholderText,
                                      .placeholderStyle = composerText(kPlaceholder, -0.01)})})});
  if (props.busy) field = engine::ExcludeFocus({.child = engine::IgnorePointer({.child = field})});

  engine::WidgetRef sendButton = engine::ListenableBuilder(
      {.listenable = props.controller, .builder = [self](engine::BuildContext&, const engine::WidgetRef&) {
         return TarvikButton({.key = self.props.sendKey,
                              .label = std::string(kSendLabel),
                              .onPressed = self.canSend() ? std::function<void()>([self] { self.send(); })
                                                          : std::function<void()>(),
                              .primary = true,
                              .height = 32});
       }});
  engine::WidgetList buttons;
  if (props.accessory) buttons.push_back(props.accessory);
  buttons.push_back(engine::Expanded({.child = engine::SizedBox({})}));
  buttons.push_back(std::move(sendButton));

  return engine::Opacity(
      {.opacity = props.busy ? kBusyOpacity : 1.0,
       .child = engine::Container(
           {.key = engine::ValueKey(std::string(kComposerKey)),
            .padding = engine::EdgeInsets::only(16, 14, 12, 12),
            .decoration = engine::BoxDecoration{.color = engine::Color(kFill),
                                                .border = engine::Border::all(engine::Color(kBorder)),
                                                .borderRadius = engine::BorderRadius::circular(14)},
            .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                     .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                     .spacing = 12,
                                     .children = {std::move(field), engine::Row({.children = std::move(buttons)})}})})});
}

}  // namespace tarvik::views
