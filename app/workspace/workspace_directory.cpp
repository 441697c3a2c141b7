#include "app/workspace/workspace_directory.hpp"

#include "platform/async/event_loop.hpp"

#include <cerrno>

namespace tarvik {

std::shared_ptr<platform::BeneathDirectory> WorkspaceDirectory::handle() const {
  std::lock_guard lock(mutex_);
  if (!handle_) handle_ = platform::BeneathDirectory::open(root_);
  return handle_;
}

platform::UniqueFd openOrCreateDirectory(const platform::BeneathDirectory& root, std::string_view relative) {
  // Walking the path one folder at a time, as creating it does, costs two calls a
  // folder; the folders of a project's history are there after its first edit.
  try {
    return root.openDirectory(relative);
  } catch (const std::filesystem::filesystem_error& error) {
    if (error.code().value() != ENOENT) throw;
  }
  return root.createDirectories(relative);
}

awaitable<std::shared_ptr<platform::BeneathDirectory>> handleOf(std::shared_ptr<WorkspaceDirectory> directory) {
  auto open = [directory] { return directory->handle(); };
  co_return co_await platform::runOffLoop(std::move(open));
}

}  // namespace tarvik
