#include "app/agent_team/agent_worktree_check.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

namespace tarvik {

namespace fs = std::filesystem;

namespace {

std::string readGitFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string withoutLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

/// The folder a `.git` file names ("gitdir: <path>", relative to the file's
/// folder).
std::optional<fs::path> linkedGitFolder(const fs::path& file) {
  const auto text = withoutLineEnd(readGitFile(file));
  constexpr std::string_view kPrefix = "gitdir: ";
  if (!text.starts_with(kPrefix)) return std::nullopt;
  fs::path target(text.substr(kPrefix.size()));
  if (target.is_relative()) target = file.parent_path() / target;
  return target.lexically_normal();
}

bool isGitFolderEntry(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

bool isGitFileEntry(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

/// What git's repository discovery takes for a git folder: HEAD, objects and
/// refs.
bool looksLikeGitFolder(const fs::path& folder) {
  return isGitFileEntry(folder / "HEAD") && isGitFolderEntry(folder / "objects") && isGitFolderEntry(folder / "refs");
}

fs::path resolvedOrNormal(const fs::path& path) {
  std::error_code error;
  auto resolved = fs::weakly_canonical(path, error);
  return error ? path.lexically_normal() : resolved;
}

NestedRepository describeRepository(const fs::path& gitFolder, std::string where) {
  NestedRepository repository{.where = std::move(where)};
  if (!isGitFolderEntry(gitFolder)) {
    repository.unreadable = true;
    return repository;
  }
  // A linked worktree of the nested repository keeps its settings and hooks in
  // the common folder.
  fs::path common = gitFolder;
  if (isGitFileEntry(gitFolder / "commondir")) {
    fs::path named(withoutLineEnd(readGitFile(gitFolder / "commondir")));
    common = named.is_relative() ? (gitFolder / named).lexically_normal() : named;
  }
  for (const auto& file : {common / "config", gitFolder / "config.worktree"}) {
    if (isGitFileEntry(file)) repository.settings.push_back(file);
  }
  std::error_code error;
  for (const auto& hook : fs::directory_iterator(common / "hooks", error)) {
    const auto name = hook.path().filename().string();
    if (!name.ends_with(".sample")) repository.hooks.push_back(name);
  }
  std::sort(repository.hooks.begin(), repository.hooks.end());
  return repository;
}

std::string asciiLowered(std::string text) {
  for (auto& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

struct CommandSettingRule {
  std::string_view section, key;
};

}  // namespace

WorktreeScan scanAgentWorktree(const fs::path& worktree, const fs::path& adminDirectory) {
  WorktreeScan scan;
  const auto link = worktree / ".git";
  std::error_code error;
  if (fs::symlink_status(link, error).type() == fs::file_type::regular) {
    const auto named = linkedGitFolder(link);
    scan.linkIntact = named && resolvedOrNormal(*named) == resolvedOrNormal(adminDirectory);
  }

  auto relative = [&](const fs::path& path) { return path.lexically_relative(worktree).generic_string(); };
  fs::recursive_directory_iterator walk(worktree, fs::directory_options::skip_permission_denied, error);
  for (const fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
    const auto& entry = *walk;
    const auto path = entry.path();
    const auto status = entry.symlink_status(error);
    if (error) {
      error.clear();
      continue;
    }
    if (path.filename() == ".git") {
      if (path == link) {
        // Our own link is judged above; should it have become a folder, it is a
        // repository.
        if (status.type() == fs::file_type::directory) {
          scan.nested.push_back(describeRepository(path, "."));
          walk.disable_recursion_pending();
        }
        continue;
      }
      if (status.type() == fs::file_type::directory) {
        scan.nested.push_back(describeRepository(path, relative(path.parent_path())));
        walk.disable_recursion_pending();
      } else if (status.type() == fs::file_type::regular) {
        const auto named = linkedGitFolder(path);
        auto repository = named ? describeRepository(*named, relative(path.parent_path()))
                                : NestedRepository{.where = relative(path.parent_path()), .unreadable = true};
        scan.nested.push_back(std::move(repository));
      } else if (status.type() == fs::file_type::symlink) {
        scan.nested.push_back(describeRepository(resolvedOrNormal(path), relative(path.parent_path())));
      }
      continue;
    }
    if (status.type() == fs::file_type::directory && looksLikeGitFolder(path)) {
      scan.nested.push_back(describeRepository(path, relative(path)));
      walk.disable_recursion_pending();
    }
  }
  return scan;
}

bool runsCommandOrIncludes(const std::string& key) {
  const auto name = asciiLowered(key);
  static constexpr std::array<std::string_view, 14> kExact{"core.fsmonitor",
                                                           "core.hookspath",
                                                           "core.sshcommand",
                                                           "core.pager",
                                                           "core.editor",
                                                           "core.askpass",
                                                           "core.gitproxy",
                                                           "diff.external",
                                                           "sequence.editor",
                                                           "gpg.program",
                                                           "credential.helper",
                                                           "include.path",
                                                           "uploadpack.packobjectshook",
                                                           "core.alternaterefscommand"};
  if (std::find(kExact.begin(), kExact.end(), name) != kExact.end()) return true;
  const auto firstDot = name.find('.');
  const auto lastDot = name.rfind('.');
  if (firstDot == std::string::npos || firstDot == lastDot) return false;
  const auto section = std::string_view(name).substr(0, firstDot);
  const auto last = std::string_view(name).substr(lastDot + 1);
  static constexpr std::array<CommandSettingRule, 11> kPatterns{{{"filter", "clean"},
                                                   {"filter", "smudge"},
                                                   {"filter", "process"},
                                                   {"diff", "textconv"},
                                                   {"diff", "command"},
                                                   {"merge", "driver"},
                                                   {"credential", "helper"},
                                                   {"gpg", "program"},
                                                   {"includeif", "path"},
                                                   {"remote", "uploadpack"},
                                                   {"remote", "receivepack"}}};
  return std::any_of(kPatterns.begin(), kPatterns.end(),
                     [&](const CommandSettingRule& rule) { return rule.section == section && rule.key == last; });
}

std::optional<std::string> worktreeHazardText(const WorktreeScan& scan,
                                              const std::vector<std::vector<std::string>>& keys) {
  std::vector<std::string> reasons;
  if (!scan.linkIntact) reasons.push_back(".git 이 이 앱이 만든 워크트리 연결이 아닙니다");
  for (std::size_t i = 0; i < scan.nested.size(); ++i) {
    const auto& repository = scan.nested[i];
    const auto where = "'" + repository.where + "' 의 저장소";
    if (repository.unreadable) reasons.push_back(where + "를 알아볼 수 없습니다");
    if (!repository.hooks.empty()) {
      std::string names;
      for (const auto& hook : repository.hooks) names += (names.empty() ? "" : ", ") + hook;
      reasons.push_back(where + "에 훅이 있습니다(" + names + ")");
    }
    std::string commands;
    if (i < keys.size()) {
      for (const auto& key : keys[i]) commands += (commands.empty() ? "" : ", ") + key;
    }
    if (!commands.empty()) reasons.push_back(where + "에 명령을 실행하는 설정이 있습니다(" + commands + ")");
  }
  if (reasons.empty()) return std::nullopt;
  std::string text =
      "에이전트가 작업공간을 바꿔 두어 이 폴더에서 git 을 쓰면 "
      "에이전트의 명령이 실행될 수 있습니다: ";
  for (std::size_t i = 0; i < reasons.size(); ++i) text += (i ? "; " : "") + reasons[i];
  text +=
      ". 작업공간을 열지 않았고 이 앱도 그곳에서 git 을 실행하지 않습니다. "
      "변경을 살펴본 뒤 워크트리를 정리하세요.";
  return text;
}

}  // namespace tarvik
