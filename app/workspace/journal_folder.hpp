#pragma once

#include "app/workspace/replace_retry.hpp"
#include "app/workspace/workspace_directory.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/base/errors.hpp"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace tarvik {

namespace detail {

struct JournalFile {
  std::string name;
  std::string bytes;
};

/// Reads every "*.json" file of a journal folder in name order (none when the folder is
/// missing).
awaitable<std::vector<JournalFile>> readJournalFolder(std::shared_ptr<WorkspaceDirectory> directory,
                                                      std::string folder, ReplaceRetryPolicy policy);

/// The bytes of one journal file as a JSON object; `FormatError` when they are not UTF-8,
/// not JSON, or not an object.
nlohmann::ordered_json parseJournalObject(const std::string& bytes);

/// `FormatError` when a journal's file is not named after its op id.
void checkJournalFileName(const std::string& name, const std::string& opId);

}  // namespace detail

/// Reads the journals of one folder into `Scan` (with `journals` and `unreadable`): each
/// file is parsed by `Journal::fromJson` and must be named "<opId>.json"; a file that
/// fails is listed by name as unreadable and left on disk.
template <class Journal, class Scan>
awaitable<Scan> scanJournalFolder(std::shared_ptr<WorkspaceDirectory> directory, std::string folder,
                                  ReplaceRetryPolicy policy) {
  const auto files = co_await detail::readJournalFolder(std::move(directory), std::move(folder), policy);
  Scan scan;
  for (const auto& file : files) {
    try {
      auto journal = Journal::fromJson(detail::parseJournalObject(file.bytes));
      detail::checkJournalFileName(file.name, journal.opId);
      scan.journals.push_back(std::move(journal));
    } catch (const platform::FormatError&) {
      scan.unreadable.push_back(file.name);
    } catch (const nlohmann::json::exception&) {
      scan.unreadable.push_back(file.name);
    }
  }
  co_return scan;
}

}  // namespace tarvik
