#pragma once

#include "app/design/components/theme/fold_reading.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/weak_ptr.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace tarvik::engine {
class BinaryMessenger;
class MethodChannel;
}  // namespace tarvik::engine

namespace tarvik::kit {

/// A source of fold readings. Watchers hear every reading a refresh takes, in the order
/// they were added.
class FoldFeed {
 public:
  using Watcher = std::function<void(const FoldReading&)>;
  virtual ~FoldFeed() = default;
  /// Adds a watcher; ending the subscription removes it.
  [[nodiscard]] virtual platform::Subscription watch(Watcher watcher) = 0;
  /// Starts a new reading and returns at once; watchers hear it when it arrives.
  virtual void refresh() = 0;
};

/// The feed over the method channel "kuvo_widgets/fold" (method "read", no arguments).
///
/// A missing native side or an error answer reads as the unavailable reading, which the
/// watchers hear like any other; a reply that cannot be decoded ends that read silently.
/// Each round tells a copy of the watcher list, so watchers added or removed while it
/// runs do not change it. The desktop runner registers no handler for the channel, so the
/// desktop build never makes one of these.
class ChannelFoldFeed final : public FoldFeed {
 public:
  static constexpr const char* kChannel = "kuvo_widgets/fold";
  explicit ChannelFoldFeed(engine::BinaryMessenger& messenger);
  ~ChannelFoldFeed() override;

  platform::Subscription watch(Watcher watcher) override;
  void refresh() override;

 private:
  void tell(const FoldReading& reading);

  struct Entry {
    int id;
    std::shared_ptr<Watcher> watcher;
  };
  std::unique_ptr<engine::MethodChannel> channel_;
  // Replaced, never edited in place: a round walks the list it started with.
  std::shared_ptr<const std::vector<Entry>> watchers_ = std::make_shared<std::vector<Entry>>();
  int nextId_ = 1;
  platform::WeakPtrFactory<ChannelFoldFeed> weak_{this};
};

}  // namespace tarvik::kit
