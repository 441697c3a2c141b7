#include "app/workspace/workspace_directory.hpp"

#include "platform/async/event_loop.hpp"

namespace tarvik {

std::shared_ptr<platform::BeneathDirectory> WorkspaceDirectory::handle() const {
  std::lock_guard lock(mutex_);
  if (!handle_) handle_ = platform::BeneathDirectory::open(root_);
  return handle_;
}

awaitable<std::shared_ptr<platform::BeneathDirectory>> handleOf(std::shared_ptr<WorkspaceDirectory> directory) {
  auto open = [directory] { return directory->handle(); };
  co_return co_await platform::runOffLoop(std::move(open));
}

}  // namespace tarvik
