#pragma once

#include "app/views/tarvik_customer_editor_bar.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// The top bar of a customer editor: the status badge, the chat, code and preview switch,
/// the history toggle and "공유". Given an app name it becomes the product's app-switching
/// editor bar instead. An action without a callback is not offered.
class CustomerEditorToolbar final : public engine::StatelessWidget {
 public:
  static constexpr double kHeight = 48;

  struct Props {
    engine::Key key{};
    std::string status{};
    /// Tints the status badge blue.
    bool canEdit = false;
    bool previewMode = false;
    bool codeMode = false;
    /// Leaves code mode and sets preview mode to the flag.
    std::function<void(bool)> onPreviewChanged{};
    int revisionCount = 0;
    std::function<void()> onHistory{};
    std::function<void()> onShare{};
    /// None hides the code choice.
    std::function<void()> onOpenCode{};
    /// Given: the app-switching bar with the fields below.
    std::optional<std::string> appName{};
    std::string appId{};
    std::vector<views::TarvikCustomerApp> apps{};
    std::function<void(const std::string&)> onSwitchApp{};
  };
  explicit CustomerEditorToolbar(Props p) : StatelessWidget(p.key), props(std::move(p)) {}

  /// Compact under 500 wide, or when the text scale draws 14-unit text larger than 21.
  static bool compactFor(double width, double textScale) { return width < 500 || 14 * textScale > 21; }
  /// The mode the switch shows: code wins over preview, preview over chat.
  views::TarvikCustomerEditorMode mode() const;
  /// What choosing `mode` in the switch runs.
  void choose(views::TarvikCustomerEditorMode mode) const;

  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
