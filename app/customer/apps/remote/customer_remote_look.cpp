#include "app/customer/apps/remote/customer_remote_look.hpp"

#include "engine/widgets/basic.hpp"
#include "platform/async/uncancellable.hpp"

namespace tarvik {

engine::Key remoteKey(const std::string& name) { return engine::ValueKey(name); }

engine::WidgetRef remoteRule(bool vertical) {
  if (vertical) return engine::SizedBox({.width = 1, .child = engine::ColoredBox({.color = kRemoteLine})});
  return engine::SizedBox({.height = 1, .child = engine::ColoredBox({.color = kRemoteLine})});
}

awaitable<void> remoteDiscard(awaitable<bool> task) { co_await platform::runUncancellable(std::move(task)); }

}  // namespace tarvik
