#pragma once

#include "engine/widgets/framework.hpp"

#include <functional>

namespace tarvik {

/// The layout of a customer editor by its width: the app sidebar from 1,100 wide (unless
/// collapsed); beside it the conversation column and the preview stage side by side from
/// 850 wide, stacked in a scroll below that, or the preview alone in preview mode; the code
/// view in the same place in code mode; the history panel over the right edge while open.
/// The main area and the code view stay alive while hidden, so each keeps its state.
class CustomerEditorBody final : public engine::StatelessWidget {
 public:
  static constexpr double kSidebarBreakpoint = 1100;
  static constexpr double kSideBySideBreakpoint = 850;
  static constexpr double kSidebarWidth = 260;
  static constexpr double kConversationWidth = 400;
  static constexpr double kStackedConversationHeight = 460;
  static constexpr double kStackedPreviewHeight = 680;
  static constexpr double kHistoryWidth = 320;

  struct Props {
    engine::Key key{};
    engine::WidgetRef sidebar{};
    bool sidebarCollapsed = false;
    engine::WidgetRef conversation{};
    engine::WidgetRef preview{};
    bool previewMode = false;
    engine::WidgetRef history{};
    bool historyOpen = false;
    std::function<void()> onCloseHistory{};
    /// None until the code view was first asked for.
    engine::WidgetRef code{};
    bool codeMode = false;
  };
  explicit CustomerEditorBody(Props p) : StatelessWidget(p.key), props(std::move(p)) {}

  /// Whether the sidebar shows at `width`.
  static bool showsSidebar(double width, bool collapsed) { return !collapsed && width >= kSidebarBreakpoint; }
  /// Whether the conversation and the preview stand side by side at `width`.
  static bool sideBySide(double width, bool collapsed) {
    return width - (showsSidebar(width, collapsed) ? kSidebarWidth : 0) >= kSideBySideBreakpoint;
  }

  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
