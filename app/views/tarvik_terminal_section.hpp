#pragma once

#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::views {

/// The text style the settings sections share: Pretendard at `size` in #F4F5F6 unless
/// `color` says otherwise, weight 400 unless given, tracking −0.01 of the size unless
/// given, line height 1.5.
engine::TextStyle tarvikSettingsText(double size, std::optional<engine::Color> color = std::nullopt,
                                     std::optional<engine::FontWeight> weight = std::nullopt,
                                     std::optional<double> tracking = std::nullopt);

/// A shell the terminal section offers; shells that are not installed are not `enabled`.
struct TarvikShellOption {
  bool enabled = true;
  std::string id{};
  std::string label{};
  bool operator==(const TarvikShellOption&) const = default;
};

/// The line counts offered as chips: 1,000, 5,000 and 10,000, then 20,000 only while it is
/// the current value (an older default), then 50,000.
std::vector<int> terminalScrollbackChoices(int current);
/// "1,000", …, "10,000 · 기본" for the default.
std::string terminalScrollbackLabel(int lines);

/// The terminal page of the settings screen: how many lines a terminal keeps, which shell
/// it starts, a hint under the shell and an error line. It owns nothing: every choice goes
/// to its owner through the callbacks.
class TarvikTerminalSection final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    int scrollbackLines = 10000;
    std::function<void(int)> onScrollbackChanged{};
    /// The id of the selected shell.
    std::optional<std::string> shell{};
    std::vector<TarvikShellOption> shells{};
    std::function<void(const std::string&)> onShellChanged{};
    /// The chips and the shell selector take input.
    bool enabled = true;
    /// A new value makes a fresh shell selector (it forgets a choice the owner refused).
    int revision = 0;
    std::optional<std::string> hint{};
    std::optional<std::string> error{};
  };
  explicit TarvikTerminalSection(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::views
