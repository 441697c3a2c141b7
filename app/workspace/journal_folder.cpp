#include "app/workspace/journal_folder.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/text/utf8.hpp"

#include <algorithm>
#include <utility>

namespace tarvik::detail {

awaitable<std::vector<JournalFile>> readJournalFolder(std::shared_ptr<WorkspaceDirectory> directory,
                                                      std::string folder, ReplaceRetryPolicy policy) {
  auto list = [directory, folder] {
    const auto root = directory->handle();
    std::vector<std::string> names;
    if (root->typeOf(folder) != platform::BeneathEntryType::directory) return std::make_pair(root, names);
    for (const auto& entry : root->list(folder)) {
      if (entry.type == platform::BeneathEntryType::regular && entry.name.ends_with(".json")) {
        names.push_back(entry.name);
      }
    }
    std::sort(names.begin(), names.end());
    return std::make_pair(root, names);
  };
  auto [root, names] = co_await platform::runOffLoop(std::move(list));
  std::vector<JournalFile> files;
  for (auto& name : names) {
    auto bytes = co_await readFileWithRetry(root, folder + "/" + name, policy);
    files.push_back({std::move(name), std::move(bytes)});
  }
  co_return files;
}

nlohmann::ordered_json parseJournalObject(const std::string& bytes) {
  if (!platform::isValidUtf8(bytes)) throw platform::FormatError("UTF-8 이 아니다");
  nlohmann::ordered_json json;
  try {
    json = nlohmann::ordered_json::parse(bytes);
  } catch (const nlohmann::json::parse_error& error) {
    throw platform::FormatError(std::string("JSON 이 아니다: ") + error.what());
  }
  if (!json.is_object()) throw platform::FormatError("저널 최상위가 객체가 아니다");
  return json;
}

void checkJournalFileName(const std::string& name, const std::string& opId) {
  if (name != opId + ".json") {
    throw platform::FormatError("파일 이름(" + name + ")과 op_id(" + opId + ")가 다르다");
  }
}

}  // namespace tarvik::detail
