#pragma once

#include "app/workspace/ignore_matcher.hpp"
#include "app/workspace/workspace_scanner.hpp"
#include "platform/async/shared_result.hpp"

#include "platform/async/event_loop.hpp"
#include <boost/asio/this_coro.hpp>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvik::testing {

/// The files a walk keeps, folder by folder as the explorer and the search candidates
/// list them, without descending into ignored folders. Every folder is listed and asked
/// about as soon as its parent is known, so a large tree asks the matcher for thousands
/// of folders at once.
inline awaitable<std::vector<std::string>> walkKeptFiles(const WorkspaceScanner& scanner, IgnoreMatcher& matcher) {
  struct Walk {
    const WorkspaceScanner& scanner;
    IgnoreMatcher& matcher;
    std::vector<std::string> files;
    int pending = 0;
    std::exception_ptr failure;
    platform::SharedResult<bool> done;
  };
  auto walk = std::make_shared<Walk>(Walk{scanner, matcher, {}, 0, nullptr, {}});

  struct Lister {
    static void start(std::shared_ptr<Walk> walk, boost::asio::any_io_executor executor, std::string folder) {
      ++walk->pending;
      platform::spawn(executor, list(walk, std::move(folder)), "tarvik.workspace.test");
    }
    static awaitable<void> list(std::shared_ptr<Walk> walk, std::string folder) {
      try {
        auto listing = co_await walk->scanner.children(folder);
        if (auto* entries = std::get_if<DirectoryEntries>(&listing)) {
          std::vector<std::string> paths;
          std::set<std::string> directories;
          for (const auto& e : entries->entries) {
            paths.push_back(e.path);
            if (e.isDirectory) directories.insert(e.path);
          }
          const auto ignored = co_await walk->matcher.ignoredAmong(std::move(paths), std::move(directories));
          const auto executor = co_await boost::asio::this_coro::executor;
          for (const auto& e : entries->entries) {
            if (ignored.contains(e.path)) continue;
            if (e.isDirectory) {
              start(walk, executor, e.path);
            } else {
              walk->files.push_back(e.path);
            }
          }
        }
      } catch (...) {
        if (!walk->failure) walk->failure = std::current_exception();
      }
      if (--walk->pending == 0) walk->done.set(true);
    }
  };
  Lister::start(walk, co_await boost::asio::this_coro::executor, "");
  co_await walk->done.get();
  if (walk->failure) std::rethrow_exception(walk->failure);
  co_return std::move(walk->files);
}

}  // namespace tarvik::testing
