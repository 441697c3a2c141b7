#include "app/builder/workspace_file_locator.hpp"

#include "app/builder/workspace_edit_completion.hpp"
#include "platform/base/errors.hpp"
#include "platform/text/utf8.hpp"

#include <cerrno>
#include <system_error>
#include <vector>

namespace tarvik {

std::string locateWorkspaceFile(const platform::BeneathDirectory& root, std::string_view relative) {
  const WorkspaceEditFailure outside("프로젝트 밖의 파일은 수정할 수 없어요.");
  if (relative.empty() || relative.front() == '/' || relative.front() == '\\') throw outside;
  std::vector<std::string_view> segments;
  std::size_t begin = 0;
  while (begin <= relative.size()) {
    auto end = relative.find('/', begin);
    if (end == std::string_view::npos) end = relative.size();
    auto segment = relative.substr(begin, end - begin);
    if (segment == "..") throw outside;
    if (!segment.empty() && segment != ".") segments.push_back(segment);
    begin = end + 1;
  }
  if (segments.empty()) throw outside;
  std::string path;
  for (auto segment : segments) {
    if (!path.empty()) path += '/';
    path += segment;
    if (root.typeOf(path) == platform::BeneathEntryType::symlink) {
      throw WorkspaceEditFailure("연결된 파일은 수정할 수 없어요. 원본 프로젝트를 열어 주세요.");
    }
  }
  if (!root.status(path)) {
    throw std::filesystem::filesystem_error("No such file", root.absolute(path),
                                            std::make_error_code(std::errc::no_such_file_or_directory));
  }
  return path;
}

std::string readWorkspaceFileText(const platform::BeneathDirectory& root, std::string_view relative) {
  auto text = root.readFile(locateWorkspaceFile(root, relative));
  if (!platform::isValidUtf8(text)) throw platform::FormatError("Invalid UTF-8 in " + std::string(relative));
  return text;
}

}  // namespace tarvik
