#pragma once

#include "engine/widgets/framework.hpp"

#include <functional>
#include <string>
#include <vector>

namespace tarvik::views {

/// One keyboard shortcut as the shortcuts dialog lists it.
struct TarvikShortcutsDialogEntry {
  /// Usable in the current workspace.
  bool enabled = true;
  /// The key stroke as the platform writes it ("Ctrl+K").
  std::string keyLabel;
  /// What the shortcut does.
  std::string label;
  bool operator==(const TarvikShortcutsDialogEntry&) const = default;
};

/// A titled group of shortcuts, entries in display order.
struct TarvikShortcutsDialogGroup {
  std::vector<TarvikShortcutsDialogEntry> entries;
  std::string label;
  bool operator==(const TarvikShortcutsDialogGroup&) const = default;
};

/// The keyboard shortcuts of the running platform in titled groups: side by side in equal
/// widths where the groups get at least 600 px, stacked where they get less. Each entry
/// shows its key cap; an entry not usable in the current workspace is greyed and its key
/// cap's tooltip says so. The host builds the groups and closes the dialog in `onClose`,
/// which the close button, Escape and a click outside all call.
///
/// Outside a dialog route it opens one of its own; inside one it draws its panel there.
class TarvikShortcutsDialog final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::vector<TarvikShortcutsDialogGroup> groups{};
    /// The line above the groups.
    std::string description{};
    std::function<void()> onClose{};
  };
  explicit TarvikShortcutsDialog(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;

  /// Groups get their own widths from here on; narrower, they are stacked.
  static constexpr double kSideBySideWidth = 600;
  /// What the key cap's tooltip says for an entry not usable in the current workspace.
  static constexpr const char* kUnavailableMessage = "현재 작업 공간에서 사용할 수 없어요";

  Props props;
};

}  // namespace tarvik::views
