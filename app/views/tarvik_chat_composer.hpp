#pragma once

#include "engine/widgets/framework.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace tarvik::engine {
class FocusNode;
class TextEditingController;
}  // namespace tarvik::engine

namespace tarvik::views {

/// The message box at the bottom of a chat: a field of one to four lines that sends on
/// Enter (Shift+Enter breaks the line) and a send button. It never sends while an input
/// method is still composing, and it never clears the text: the owner does after a send.
class TarvikChatComposer final : public engine::StatelessWidget {
 public:
  static constexpr std::string_view kComposerKey = "tarvik.workspace_chat.composer";
  static constexpr std::string_view kSendLabel = "보내기";
  struct Props {
    engine::Key key{};
    /// Owned by the caller, as is `focusNode`.
    engine::TextEditingController* controller = nullptr;
    engine::FocusNode* focusNode = nullptr;
    /// Called with the whole text, untrimmed.
    std::function<void(const std::string&)> onSend{};
    std::string placeholderText{};
    /// Disables the field and the button and fades the composer to 45 %.
    bool busy = false;
    /// The button may send an empty text (the owner has something else to send). Enter
    /// never does.
    bool allowEmpty = false;
    /// Sending is refused for a reason the owner shows elsewhere.
    bool blocked = false;
    engine::WidgetRef accessory{};
    engine::Key fieldKey{};
    engine::Key sendKey{};
  };
  explicit TarvikChatComposer(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;

  /// Whether the button may send now: not busy or blocked, a text with more than blanks
  /// (or `allowEmpty`), and no composition in progress.
  bool canSend() const;
  /// Sends when `canSend`.
  void send() const;
  /// Enter: sends only a text with more than blanks.
  void sendByKey() const;
  Props props;
};

}  // namespace tarvik::views
