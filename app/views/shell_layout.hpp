#pragma once

#include "platform/base/enum_names.hpp"

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvik::views {

/// The panes of the development environment's window, in declaration order.
/// `navigation`, `workbench` and `inspector` are the outer columns; `editorStack` above
/// `terminal` are the rows inside the workbench column.
enum class TarvikPaneId { navigation, workbench, editorStack, terminal, inspector };

/// Which panes show and how much room each takes. An immutable value: every derivation
/// returns a new layout that shares the collections it leaves alone, or the receiver
/// itself when nothing changes, so a caller can tell "no change" apart cheaply with
/// `identical`. Fractions are stored as given; nothing checks their range or sum.
class TarvikShellLayout {
 public:
  /// Insertion-ordered; a pane appears at most once.
  using HiddenSet = std::vector<TarvikPaneId>;
  /// Insertion-ordered (pane, fraction) pairs; a pane appears at most once.
  using Sizes = std::vector<std::pair<TarvikPaneId, double>>;

  static constexpr std::string_view kLayoutId = "tarvik";

  TarvikShellLayout() : TarvikShellLayout(std::string(kLayoutId), HiddenSet{}, Sizes{}) {}
  TarvikShellLayout(std::string layoutId, HiddenSet hidden, Sizes sizes);

  const std::string& layoutId() const { return layoutId_; }
  const HiddenSet& hidden() const { return *hidden_; }
  const Sizes& sizes() const { return *sizes_; }
  bool isHidden(TarvikPaneId pane) const;

  /// A copy without `pane` in `hidden`; the other hidden panes keep their order.
  TarvikShellLayout withShown(TarvikPaneId pane) const;
  /// A copy with `pane` hidden; `editorStack` and `workbench` cannot be hidden, for them
  /// the receiver itself comes back.
  TarvikShellLayout withHidden(TarvikPaneId pane) const;
  /// A copy in which each pane of `panes` takes the fraction at the same index of
  /// `fractions` (a later duplicate wins); lists of different lengths give the receiver
  /// itself.
  TarvikShellLayout withResize(const std::vector<TarvikPaneId>& panes, const std::vector<double>& fractions) const;

  /// The panes not hidden, in declaration order.
  std::vector<TarvikPaneId> visible() const;
  /// The visible panes among `navigation`, `workbench`, `inspector`, in that order.
  std::vector<TarvikPaneId> visibleOuterColumns() const;
  /// The visible panes among `editorStack`, `terminal`, in that order.
  std::vector<TarvikPaneId> visibleWorkbenchRows() const;
  /// The stored fraction of `pane`, else its default.
  double seedFor(TarvikPaneId pane) const;
  /// The layout id, ":", and the visible panes' names joined with ","; the scaffold keys
  /// its splitters with it so that a change of the visible set starts them afresh.
  std::string remountKey() const;

  /// Same hidden panes and same fractions, whatever their order; `layoutId` is not
  /// compared, so the hash leaves it out too.
  bool operator==(const TarvikShellLayout& other) const;

  /// True when `a` and `b` are the same layout object: same id and the very same
  /// collections (not merely equal ones).
  friend bool identical(const TarvikShellLayout& a, const TarvikShellLayout& b) {
    return a.hidden_ == b.hidden_ && a.sizes_ == b.sizes_ && a.layoutId_ == b.layoutId_;
  }

 private:
  TarvikShellLayout(std::string layoutId, std::shared_ptr<const HiddenSet> hidden, std::shared_ptr<const Sizes> sizes)
      : layoutId_(std::move(layoutId)), hidden_(std::move(hidden)), sizes_(std::move(sizes)) {}

  std::string layoutId_;
  std::shared_ptr<const HiddenSet> hidden_;
  std::shared_ptr<const Sizes> sizes_;
};

/// The default fraction of a pane that has none stored.
double defaultPaneFraction(TarvikPaneId pane);
/// The smallest fraction the user can drag a pane to, as a share of its split.
double minimumPaneFraction(TarvikPaneId pane);

}  // namespace tarvik::views

template <>
struct tarvik::platform::EnumNames<tarvik::views::TarvikPaneId> {
  static constexpr std::string_view type = "TarvikPaneId";
  static constexpr std::array<std::string_view, 5> values{"navigation", "workbench", "editorStack", "terminal",
                                                          "inspector"};
};

template <>
struct std::hash<tarvik::views::TarvikShellLayout> {
  std::size_t operator()(const tarvik::views::TarvikShellLayout& layout) const;
};
