#pragma once

#include "platform/async/awaitable.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik {

/// The dialog that asks for a conversation's new title: the field starts with the current
/// title, Enter or "저장" accepts a trimmed title of 1 to 120 UTF-16 code units (anything
/// else leaves the dialog open), "취소" closes it without a result.
class CustomerConversationRenameDialog final : public engine::StatefulWidget {
 public:
  static constexpr std::size_t kMaxTitleLength = 120;

  struct Props {
    engine::Key key{};
    std::string currentTitle{};
    /// Runs with the accepted title.
    std::function<void(const std::string&)> onSave{};
    std::function<void()> onCancel{};
  };
  explicit CustomerConversationRenameDialog(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  /// The trimmed title when it may be saved, else none.
  static std::optional<std::string> accepted(const std::string& text);

  Props props;
};

/// Shows the rename dialog above everything; the accepted title, or none when cancelled.
awaitable<std::optional<std::string>> showCustomerConversationRenameDialog(engine::BuildContext& context,
                                                                          std::string currentTitle);

}  // namespace tarvik
