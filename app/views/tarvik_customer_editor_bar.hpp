#pragma once

#include "engine/widgets/framework.hpp"

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::views {

/// What the customer's app editor shows in its main area.
enum class TarvikCustomerEditorMode { chat, code, preview };

/// "TarvikCustomerEditorMode." and the value name.
std::ostream& operator<<(std::ostream& out, TarvikCustomerEditorMode mode);

/// One of the customer's apps in the switcher menu.
struct TarvikCustomerApp {
  std::string id;
  std::string name;
  bool operator==(const TarvikCustomerApp&) const = default;
};

/// How the bar fits its width: a compact bar drops the badges, the app name and the
/// view-code action and turns the other actions into icons; icon-only mode tabs show
/// their icons with the label as a tooltip.
struct TarvikCustomerEditorBarFit {
  bool largeText = false;
  bool compact = false;
  bool iconOnlyTabs = false;
  bool operator==(const TarvikCustomerEditorBarFit&) const = default;
};

/// The top bar of the customer's app editor: the app switcher, the editor's state as
/// badges, the chat, code and preview switch, and the code, history and publish actions.
/// It reports only through its callbacks; an action without a callback is not shown.
class TarvikCustomerEditorBar final : public engine::StatefulWidget {
 public:
  static constexpr std::string_view kAppSwitcherKey = "tarvik.customer.editor.app";
  static constexpr std::string_view kHistoryKey = "editor.history.toggle";
  static constexpr std::string_view kReadOnly = "읽기 전용";
  static constexpr double kHeight = 48;

  struct Props {
    engine::Key key{};
    std::string appName{};
    std::string appId{};
    /// In menu order.
    std::vector<TarvikCustomerApp> apps{};
    /// None disables the switcher.
    std::function<void(const std::string&)> onSwitchApp{};
    TarvikCustomerEditorMode mode = TarvikCustomerEditorMode::chat;
    std::string status{};
    bool readOnly = false;
    /// Offers the code mode.
    bool codeAvailable = false;
    int historyCount = 0;
    std::function<void(TarvikCustomerEditorMode)> onModeChanged{};
    std::function<void()> onViewCode{};
    std::function<void()> onToggleHistory{};
    std::function<void()> onPublish{};
  };
  explicit TarvikCustomerEditorBar(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  /// The fit for `width` when a 13-unit text takes `size13` units under the text scale.
  static TarvikCustomerEditorBarFit fitFor(double width, double size13);
  /// The avatar's letter: the name's first character, "앱" for an empty name.
  static std::string avatarText(std::string_view appName);

  Props props;
};

}  // namespace tarvik::views
