#pragma once

#include "app/design/core/color/core_color.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "engine/widgets/framework.hpp"

#include <cstddef>
#include <memory>
#include <vector>

namespace tarvik::kit {

/// The colours the user committed most recently, newest first, without duplicates and at
/// most `capacity` of them. Kept in memory only: a new start begins empty. Listeners hear
/// every addition; after `disposeListeners` additions and new listeners are ignored.
class RecentColorsStorage final : public engine::ChangeNotifier {
 public:
  static constexpr std::size_t kDefaultCapacity = 10;
  explicit RecentColorsStorage(std::vector<CoreColor> initial = {}, std::size_t capacity = kDefaultCapacity);

  /// Moves `color` to the front (dropping any equal entry), trims to the capacity and
  /// notifies the listeners.
  void addHistory(const CoreColor& color);
  /// A copy of the history, newest first.
  std::vector<CoreColor> recentColors() const { return colors_; }
  [[nodiscard]] engine::Subscription addListener(std::function<void()> listener) override;
  void disposeListeners();

 private:
  std::vector<CoreColor> colors_;
  std::size_t capacity_;
};

/// Holds one history of recent colours for its subtree; every colour picker below shares
/// it. The layer stack puts one near the root, so the whole app shares one history.
class RecentColorsScope final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// The history the scope starts with, newest first.
    std::vector<CoreColor> initialColors{};
    std::size_t maxColors = RecentColorsStorage::kDefaultCapacity;
    engine::WidgetRef child{};
  };
  explicit RecentColorsScope(Props p) : engine::StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  /// The storage of the nearest scope, registering `context`; null without a scope.
  static RecentColorsStorage* maybeOf(engine::BuildContext& context);
  Props props;
};

}  // namespace tarvik::kit
