#include "app/design/components/theme/fold_feed.hpp"

#include "engine/embedding/method_channel.hpp"
#include "platform/base/overloaded.hpp"

namespace tarvik::kit {

ChannelFoldFeed::ChannelFoldFeed(engine::BinaryMessenger& messenger)
    : channel_(std::make_unique<engine::MethodChannel>(messenger, kChannel)) {}

ChannelFoldFeed::~ChannelFoldFeed() = default;

platform::Subscription ChannelFoldFeed::watch(Watcher watcher) {
  const int id = nextId_++;
  auto next = std::make_shared<std::vector<Entry>>(*watchers_);
  next->push_back({id, std::make_shared<Watcher>(std::move(watcher))});
  watchers_ = std::move(next);
  return platform::Subscription([weak = weak_.weak(), id] {
    ChannelFoldFeed* self = weak.get();
    if (!self) return;
    auto next = std::make_shared<std::vector<Entry>>(*self->watchers_);
    std::erase_if(*next, [id](const Entry& e) { return e.id == id; });
    self->watchers_ = std::move(next);
  });
}

void ChannelFoldFeed::refresh() {
  channel_->invokeMethod("read", {}, [weak = weak_.weak()](engine::MethodReply reply) {
    ChannelFoldFeed* self = weak.get();
    if (!self) return;
    std::optional<FoldReading> reading;
    std::visit(platform::Overloaded{
                   [&](const engine::MethodSuccess& s) { reading = FoldReading::fromMessage(s.value); },
                   [&](const engine::MethodError& e) {
                     // An answer that could not be decoded is a failed read, not a reading.
                     if (e.code != "bad-reply") reading = FoldReading::unavailable();
                   },
                   [&](const engine::MethodNotImplemented&) { reading = FoldReading::unavailable(); },
               },
               reply);
    if (reading) self->tell(*reading);
  });
}

void ChannelFoldFeed::tell(const FoldReading& reading) {
  const auto round = watchers_;
  for (const auto& entry : *round) (*entry.watcher)(reading);
}

}  // namespace tarvik::kit
