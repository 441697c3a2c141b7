#pragma once

#include "engine/widgets/framework.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace tarvik::engine {
class FocusNode;
class TextEditingController;
}  // namespace tarvik::engine

namespace tarvik {

/// The chat composer of the customer editors: a field of one to four lines and the
/// primary "보내기" below it. It sends only through the button, never by a key, so Enter
/// breaks the line and an input method's composition is never cut short; it never clears
/// the text (the owner does once a send succeeded). Drawn at 45 % while not `enabled`.
class CustomerEditorComposer final : public engine::StatelessWidget {
 public:
  static constexpr std::string_view kKey = "editor.composer";
  static constexpr std::string_view kFieldKey = "editor.composer.field";
  static constexpr std::string_view kSendKey = "editor.composer.send";

  struct Props {
    engine::Key key{};
    /// Owned by the caller, as is `focus`.
    engine::TextEditingController* controller = nullptr;
    engine::FocusNode* focus = nullptr;
    std::string hint{};
    bool enabled = true;
    std::function<void()> onSend{};
  };
  explicit CustomerEditorComposer(Props p) : StatelessWidget(p.key), props(std::move(p)) {}

  /// Enabled and the text holds a character other than white space.
  bool canSend() const;
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
