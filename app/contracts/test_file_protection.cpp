#include "app/contracts/test_file_protection.hpp"

#include <vector>

namespace tarvik {

bool TestFileProtection::isTestPath(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      const auto segment = path.substr(start, i - start);
      if (!segment.empty() && segment != ".") segments.push_back(segment);
      start = i + 1;
    }
  }
  if (segments.size() < 2) return false;
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    if (segments[i] == "test" || segments[i] == "integration_test" || segments[i] == "widgetbook") return true;
  }
  return false;
}

bool TestFileProtection::requiresApproval(const FileEditOperation& operation,
                                          const std::function<bool(const std::string&)>& existsAsRegularFile) {
  const auto& path = primaryPathOf(operation);
  return isTestPath(path) && existsAsRegularFile(path);
}

std::optional<FileEditHeldForApproval> TestFileProtection::holdIfProtected(
    const FileEditOperation& operation, const std::function<bool(const std::string&)>& existsAsRegularFile) {
  if (!requiresApproval(operation, existsAsRegularFile)) return std::nullopt;
  return FileEditHeldForApproval{{primaryPathOf(operation)}, std::string(kHeldReason)};
}

}  // namespace tarvik
