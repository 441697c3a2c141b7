#include "app/settings/terminal_shell_catalog.hpp"

#include "app/toolchain/environment_whitelist.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

namespace tarvik {

namespace {

constexpr std::string_view kLoginShellSuffix = " (로그인 셸)";

std::string_view terminalShellTrimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::vector<std::string_view> terminalShellSplit(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

/// The file name of `path` after its last separator (either kind on Windows).
std::string_view terminalShellFileName(std::string_view path, bool windows) {
  const auto at = windows ? path.find_last_of("\\/") : path.rfind('/');
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

bool terminalShellIsExecutable(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::vector<TerminalShellPickerEntry> terminalShellPickerEntries(const std::vector<TerminalShellOption>& options) {
  std::vector<TerminalShellPickerEntry> entries;
  for (const auto& option : options) {
    entries.push_back({option.id, option.available ? option.label : option.label + " (설치 안됨)", option.available});
  }
  return entries;
}

TerminalShellCatalog::TerminalShellCatalog(DesktopPlatform platform, EnvironmentMap environment, FileExists fileExists,
                                           std::optional<std::string> passwordShell)
    : platform_(platform),
      environment_(std::move(environment)),
      fileExists_(std::move(fileExists)),
      passwordShell_(std::move(passwordShell)) {}

TerminalShellCatalog TerminalShellCatalog::host() {
  return TerminalShellCatalog(DesktopPlatform::linuxDesktop, currentProcessEnvironment(), terminalShellIsExecutable,
                              currentUserPasswordShell());
}

std::vector<TerminalShellOption> TerminalShellCatalog::options() const {
  return platform_ == DesktopPlatform::windows ? windowsOptions() : linuxOptions();
}

std::vector<TerminalShellOption> TerminalShellCatalog::linuxOptions() const {
  const auto system = resolvePosixLoginShell(environment_, passwordShell_);
  std::vector<TerminalShellOption> out{
      {"system", std::string(terminalShellFileName(executableOf(system), false)) + std::string(kLoginShellSuffix),
       system, true}};
  std::vector<std::string_view> folders;
  if (const auto* path = findVariable(environment_, "PATH")) {
    // An empty entry of a POSIX PATH names the working folder, which no terminal should take its
    // shell from.
    for (const auto folder : terminalShellSplit(*path, ':')) {
      if (!folder.empty()) folders.push_back(folder);
    }
  }
  for (const std::string_view id : {"zsh", "bash", "fish"}) {
    std::optional<std::string> found;
    for (const auto folder : folders) {
      std::string candidate(folder);
      if (candidate.back() != '/') candidate += '/';
      candidate += id;
      if (fileExists_(candidate)) {
        found = std::move(candidate);
        break;
      }
    }
    const bool available = found.has_value();
    out.push_back({std::string(id), std::string(id), PosixLoginShell{found.value_or(std::string(id))}, available});
  }
  return out;
}

std::vector<TerminalShellOption> TerminalShellCatalog::windowsOptions() const {
  const auto system = resolveLoginShell(environment_, fileExists_);
  auto systemName = std::string(terminalShellFileName(executableOf(system), true));
  if (const auto dot = systemName.rfind('.'); dot != std::string::npos && dot > 0) systemName.resize(dot);
  std::vector<TerminalShellOption> out{{"system", systemName + std::string(kLoginShellSuffix), system, true}};

  std::vector<std::string> folders;
  if (const auto* path = findVariableIgnoringCase(environment_, "PATH")) {
    for (const auto folder : terminalShellSplit(*path, ';')) folders.emplace_back(folder);
  }
  if (const auto* systemRoot = findVariableIgnoringCase(environment_, "SystemRoot")) {
    folders.push_back(joinWindowsPath(*systemRoot, "System32"));
    folders.push_back(joinWindowsPath(*systemRoot, "System32\\WindowsPowerShell\\v1.0"));
  }
  for (const std::string_view id : {"pwsh", "powershell", "cmd"}) {
    const auto file = std::string(id) + ".exe";
    std::optional<std::string> found;
    for (const auto& folder : folders) {
      const auto trimmed = terminalShellTrimmed(folder);
      if (trimmed.empty()) continue;
      auto candidate = joinWindowsPath(trimmed, file);
      if (fileExists_(candidate)) {
        found = std::move(candidate);
        break;
      }
    }
    const bool available = found.has_value();
    const auto executable = found.value_or(file);
    LoginShell shell =
        id == "cmd" ? LoginShell(CommandPromptShell{executable}) : LoginShell(PowerShellLoginShell{executable});
    out.push_back({std::string(id), std::string(id), std::move(shell), available});
  }
  return out;
}

}  // namespace tarvik
