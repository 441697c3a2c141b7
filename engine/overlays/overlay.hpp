#pragma once

#include "engine/widgets/framework.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace tarvik::engine {

class OverlayState;

/// One layer of an overlay: a builder for content that floats above what lies below it
/// (a route's page, a popover, a barrier). Entries are shared: the overlay and whoever
/// inserted the entry hold it. An opaque entry hides the entries below it; those that
/// `maintainState` stay built (offstage, their tickers off), the others are dropped until
/// they show again.
class OverlayEntry : public std::enable_shared_from_this<OverlayEntry> {
 public:
  using Builder = std::function<WidgetRef(BuildContext&)>;
  explicit OverlayEntry(Builder builder, bool opaque = false, bool maintainState = false);
  ~OverlayEntry();
  OverlayEntry(const OverlayEntry&) = delete;
  OverlayEntry& operator=(const OverlayEntry&) = delete;

  bool opaque() const { return opaque_; }
  void setOpaque(bool opaque);
  bool maintainState() const { return maintainState_; }
  void setMaintainState(bool maintainState);
  /// Rebuilds the entry's content in the next frame.
  void markNeedsBuild();
  /// Takes the entry out of its overlay (nothing when it is in none).
  void remove();
  /// Whether the entry's content is in the tree now.
  bool mounted() const { return element_ != nullptr; }
  OverlayState* overlay() const { return overlay_; }
  const Builder& builder() const { return builder_; }

 private:
  friend class OverlayState;
  friend class OverlayEntryState;
  Builder builder_;
  bool opaque_;
  bool maintainState_;
  OverlayState* overlay_ = nullptr;
  class OverlayEntryState* element_ = nullptr;
};

using OverlayEntryRef = std::shared_ptr<OverlayEntry>;

/// A stack of entries painted in order, the last on top. Content that floats above the
/// page (routes, dialogs, popovers) lives in an overlay; `Overlay::of` finds the nearest
/// (or the outermost) one.
class Overlay final : public StatefulWidget {
 public:
  struct Props {
    Key key{};
    std::vector<OverlayEntryRef> initialEntries{};
    Clip clipBehavior = Clip::hardEdge;
  };
  explicit Overlay(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<StateBase> createState() const override;

  /// The nearest overlay above `context` (the outermost with `rootOverlay`); StateError
  /// NO_OVERLAY without one.
  static OverlayState& of(BuildContext& context, bool rootOverlay = false);
  static OverlayState* maybeOf(BuildContext& context, bool rootOverlay = false);
  Props props;
};

class OverlayState final : public State<Overlay> {
 public:
  void initState() override;
  void dispose() override;
  WidgetRef build(BuildContext& context) override;

  const std::vector<OverlayEntryRef>& entries() const { return entries_; }
  /// Adds `entry` on top, or just below `below` / above `above` when given.
  void insert(const OverlayEntryRef& entry, const OverlayEntry* below = nullptr, const OverlayEntry* above = nullptr);
  void insertAll(const std::vector<OverlayEntryRef>& entries, const OverlayEntry* below = nullptr,
                 const OverlayEntry* above = nullptr);
  /// Replaces the order of the entries (new ones are inserted, missing ones removed).
  void rearrange(const std::vector<OverlayEntryRef>& entries);

 private:
  friend class OverlayEntry;
  void removeEntry(OverlayEntry& entry);
  void changed();
  std::vector<OverlayEntryRef> entries_;
};

}  // namespace tarvik::engine
