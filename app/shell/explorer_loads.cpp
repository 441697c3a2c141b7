#include "app/shell/explorer_loads.hpp"

#include "app/workspace/ignore_matcher.hpp"
#include "app/workspace/workspace_scanner.hpp"
#include "platform/async/clock.hpp"
#include "platform/base/errors.hpp"

#include "platform/async/shared_result.hpp"

#include <boost/asio/this_coro.hpp>

#include <map>
#include <set>

namespace tarvik {

namespace {

/// One folder's entries and which of them the ignore rules drop.
struct KeptListing {
  bool readable = false;
  std::vector<ScannedEntry> entries;
  std::set<std::string> ignored;
};

awaitable<KeptListing> keptListingOf(std::shared_ptr<const WorkspaceScanner> scanner,
                                     std::shared_ptr<IgnoreMatcher> matcher, std::string folder) {
  KeptListing out;
  auto listing = co_await scanner->children(std::move(folder));
  auto* entries = std::get_if<DirectoryEntries>(&listing);
  if (!entries) co_return out;
  out.readable = true;
  std::vector<std::string> paths;
  std::set<std::string> directories;
  for (const auto& entry : entries->entries) {
    paths.push_back(entry.path);
    if (entry.isDirectory) directories.insert(entry.path);
  }
  out.ignored = co_await matcher->ignoredAmong(std::move(paths), std::move(directories));
  out.entries = std::move(entries->entries);
  co_return out;
}

}  // namespace

awaitable<std::vector<std::string>> searchableFiles(std::shared_ptr<const WorkspaceScanner> scanner,
                                                    std::shared_ptr<IgnoreMatcher> matcher) {
  const auto executor = co_await boost::asio::this_coro::executor;
  std::vector<std::string> stack{""};
  std::vector<std::string> files;
  // Folders next in line are listed ahead, a few at a time; they are still taken in
  // stack order, so the result's order does not depend on which listing ends first.
  std::map<std::string, platform::SharedResult<KeptListing>> ahead;
  while (!stack.empty()) {
    const auto folder = std::move(stack.back());
    stack.pop_back();
    KeptListing listing;
    if (auto found = ahead.find(folder); found != ahead.end()) {
      const auto pending = found->second;
      ahead.erase(found);
      listing = co_await pending.get();
    } else {
      listing = co_await keptListingOf(scanner, matcher, folder);
    }
    if (!listing.readable) continue;
    for (const auto& entry : listing.entries) {
      if (listing.ignored.contains(entry.path)) continue;
      if (entry.isDirectory) {
        stack.push_back(entry.path);
      } else {
        files.push_back(entry.path);
      }
    }
    for (auto next = stack.rbegin(); next != stack.rend() && ahead.size() < kFoldersListedAhead; ++next) {
      if (!ahead.contains(*next)) {
        ahead.emplace(*next, platform::SharedResult<KeptListing>::start(executor, keptListingOf(scanner, matcher, *next)));
      }
    }
  }
  co_return files;
}

std::optional<std::string> selectionAfterMove(const std::optional<std::string>& selected, const std::string& from,
                                              const std::string& to) {
  if (!selected) return selected;
  if (*selected == from) return to;
  if (selected->starts_with(from + "/")) return to + selected->substr(from.size());
  return selected;
}

ExplorerLoads::ExplorerLoads(boost::asio::any_io_executor executor, platform::Clock& clock)
    : clock_(clock), tasks_(std::move(executor), "tarvik.workspace") {}

ExplorerLoads::~ExplorerLoads() { dispose(); }

void ExplorerLoads::dispose() {
  if (isDisposed_) return;
  isDisposed_ = true;
  weak_.invalidate();
  watchdog_ = {};
  tasks_.cancelAll();
  ChangeNotifier::dispose();
}

awaitable<void> ExplorerLoads::openWorkspaceTree(TreeRead read) {
  const auto generation = ++treeGeneration_;
  watchdog_ = clock_.callAfter(kTreeLoadTimeout, platform::bindWeak(weak_.weak(), [generation](ExplorerLoads& self) {
                                 self.failTreeLoad(generation, kTreeLoadTimedOut);
                               }));
  auto weak = weak_.weak();
  std::exception_ptr failure;
  try {
    co_await read(generation);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!weak) co_return;
  if (failure) failTreeLoad(generation, platform::errorText(failure));
  // A load that finishes after its watchdog fired still shows its tree while current.
  if (isCurrentTreeLoad(generation)) watchdog_ = {};
}

void ExplorerLoads::failTreeLoad(std::uint64_t generation, std::string message) {
  if (!isCurrentTreeLoad(generation)) return;
  treeLoadError_ = std::move(message);
  notifyListeners();
}

void ExplorerLoads::clearTreeLoadError() {
  if (!treeLoadError_) return;
  treeLoadError_.reset();
  notifyListeners();
}

void ExplorerLoads::ensureFileIndex(IndexBuild build) {
  if (isDisposed_ || fileIndex_ || fileIndexLoading_ || !build) return;
  const auto generation = ++indexGeneration_;
  fileIndexLoading_ = true;
  notifyListeners();
  auto load = [](platform::WeakPtr<ExplorerLoads> weak, IndexBuild build, std::uint64_t generation) -> awaitable<void> {
    std::optional<std::vector<std::string>> files;
    try {
      files = co_await build();
    } catch (const std::exception&) {
      files.reset();
    }
    auto* self = weak.get();
    if (!self || self->indexGeneration_ != generation) co_return;
    self->fileIndexLoading_ = false;
    if (!files) {
      self->notice_ = kFileIndexFailed;
      self->noticeIsError_ = true;
    }
    self->fileIndex_ = files ? std::move(*files) : std::vector<std::string>{};
    self->notifyListeners();
  };
  tasks_.spawn(load(weak_.weak(), std::move(build), generation));
}

void ExplorerLoads::invalidateFileIndex() {
  ++indexGeneration_;
  fileIndex_.reset();
  fileIndexLoading_ = false;
  notifyListeners();
}

void ExplorerLoads::setNotice(std::optional<std::string> notice, bool isError) {
  notice_ = std::move(notice);
  noticeIsError_ = isError;
  notifyListeners();
}

}  // namespace tarvik
