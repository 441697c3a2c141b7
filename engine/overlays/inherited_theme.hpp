#pragma once

#include "engine/widgets/framework.hpp"

#include <memory>
#include <vector>

namespace tarvik::engine {

/// Inherited data that follows content shown elsewhere in the tree (a dialog under the
/// navigator, a popover in the root overlay): capture it where the content is made and
/// re-provide it where the content is built.
class InheritedTheme : public InheritedWidget {
 public:
  using InheritedWidget::InheritedWidget;
  /// A copy of this data around `child`, for a subtree at `context`. Return `child`
  /// unchanged when `context` already sees this very widget.
  virtual WidgetRef wrap(BuildContext& context, WidgetRef child) const = 0;
};

/// The inherited themes found between two places of the tree, nearest of each type.
class CapturedThemes {
 public:
  /// The themes above `from` up to (not including) `to`'s own ancestors; all of them up
  /// to the root when `to` is null.
  static CapturedThemes capture(BuildContext& from, BuildContext* to = nullptr);
  /// `child` inside every captured theme, outermost first.
  WidgetRef wrap(WidgetRef child) const;
  std::size_t size() const { return themes_.size(); }

 private:
  std::vector<WidgetRef> themes_;  // InheritedTheme widgets, nearest first
};

}  // namespace tarvik::engine
