#include "app/projects/project_folder_creation.hpp"

#include "app/toolchain/process_launcher.hpp"
#include "app/workspace/human_edit_writer.hpp"
#include "platform/base/errors.hpp"

#include <filesystem>
#include <system_error>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

std::string trimmedPiece(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

std::optional<std::string> projectFolderNameProblem(std::string_view name) {
  if (name.empty()) return "이름을 입력하세요";
  if (name == "." || name == "..") return "폴더 이름으로 쓸 수 없는 이름입니다";
  if (name.find_first_of("\\/:*?\"<>|") != std::string_view::npos) {
    return std::string("이름에 \\ / : * ? ") + "\"" + " < > | 를 쓸 수 없습니다";
  }
  return std::nullopt;
}

std::optional<std::string> lastOutputLine(std::string_view text) {
  std::optional<std::string> last;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    auto piece = trimmedPiece(text.substr(start, end - start));
    if (!piece.empty()) last = std::move(piece);
    start = end + 1;
  }
  return last;
}

awaitable<std::optional<ProjectFolderProblem>> createProjectFolder(bool gitInit, ProcessLauncher& launcher,
                                                                   std::string name, std::string parent) {
  const fs::path target = fs::path(parent) / name;
  std::error_code error;
  const auto type = fs::symlink_status(target, error).type();
  if (type == fs::file_type::not_found) {
    HumanEditWriter writer(parent);
    auto made = co_await writer.createDirectory("", name);
    if (auto* refused = std::get_if<HumanFileMutationRejected>(&made)) {
      co_return ProjectFolderProblem{"폴더를 만들지 못했습니다", refused->message};
    }
  } else if (type != fs::file_type::directory) {
    co_return ProjectFolderProblem{"같은 이름의 파일이 이미 있습니다", target.string()};
  } else {
    fs::directory_iterator entries(target, error);
    if (error || entries != fs::directory_iterator()) {
      co_return ProjectFolderProblem{"이미 있는 폴더이고 비어 있지 않습니다", target.string()};
    }
  }
  if (!gitInit) co_return std::nullopt;
  ProcessLaunchRequest request{
      .executable = "git",
      .profile = SandboxProfile::humanTerminal,
      .arguments = {"init"},
      .workingDirectory = target.string(),
      .terminal = false,
      .environment = {},
  };
  ProcessRunResult result;
  std::optional<std::string> startFailure;
  try {
    result = co_await launcher.run(std::move(request));
  } catch (const std::exception& failure) {
    startFailure = platform::errorText(failure);
  }
  if (startFailure) co_return ProjectFolderProblem{"git 을 실행하지 못했습니다", startFailure};
  if (result.exitCode == 0) co_return std::nullopt;
  co_return ProjectFolderProblem{"git 저장소로 초기화하지 못했습니다 (종료 코드 " + std::to_string(result.exitCode) + ")",
                                 lastOutputLine(result.stderr)};
}

}  // namespace tarvik
