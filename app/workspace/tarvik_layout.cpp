#include "app/workspace/tarvik_layout.hpp"

#include "app/workspace/content_hash_forms.hpp"
#include "app/workspace/path_key.hpp"
#include "platform/base/errors.hpp"

namespace tarvik {

std::optional<std::string> unsafeSegmentReasonOf(std::string_view segment) {
  if (segment.empty()) return "비어 있을 수 없다";
  if (segment == "." || segment == "..") return "`.`·`..` 일 수 없다";
  if (segment.find_first_of("/\\") != std::string_view::npos) return "경로 구분자를 담을 수 없다";
  for (const char c : segment) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) return "제어 문자를 담을 수 없다";
  }
  return std::nullopt;
}

const std::string& requireSafeSegment(const std::string& segment, std::string_view argumentName) {
  if (auto reason = unsafeSegmentReasonOf(segment)) {
    throw platform::ArgumentError(std::string(argumentName), *reason, segment);
  }
  return segment;
}

std::filesystem::path TarvikLayout::pathChainDir(const PathKey& key) const { return at(pathChainDirRelative(key)); }
std::filesystem::path TarvikLayout::pathChainFile(const PathKey& key) const { return at(pathChainFileRelative(key)); }

std::string TarvikLayout::objectFanoutDirRelative(const platform::ContentHash& hash) {
  return objectsDirRelative() + "/" + fanoutOf(hash);
}

std::string TarvikLayout::objectFileRelative(const platform::ContentHash& hash) {
  return objectFanoutDirRelative(hash) + "/" + hash.hex();
}

std::string TarvikLayout::pathChainDirRelative(const PathKey& key) { return filesDirRelative() + "/" + key.hex; }

std::string TarvikLayout::pathChainFileRelative(const PathKey& key) {
  return pathChainDirRelative(key) + "/versions.jsonl";
}

std::string TarvikLayout::taskChainDirRelative(const std::string& taskId) {
  return tasksDirRelative() + "/" + requireSafeSegment(taskId, "taskId");
}

std::string TarvikLayout::taskChainFileRelative(const std::string& taskId) {
  return taskChainDirRelative(taskId) + "/snapshots.jsonl";
}

std::string TarvikLayout::writeJournalFileRelative(const std::string& opId) {
  return writeJournalDirRelative() + "/" + requireSafeSegment(opId, "opId") + ".json";
}

}  // namespace tarvik
