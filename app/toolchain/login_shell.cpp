#include "app/toolchain/login_shell.hpp"

#include "app/toolchain/environment_whitelist.hpp"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <string_view>

namespace tarvik {
namespace {

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

std::optional<std::string> windowsPathLookup(const EnvironmentMap& environment, std::string_view name,
                                             const std::function<bool(const std::string&)>& fileExists) {
  const auto* path = findVariableIgnoringCase(environment, "PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view rest = *path;
  while (true) {
    const auto semicolon = rest.find(';');
    const auto entry = trimmed(rest.substr(0, semicolon));
    if (!entry.empty()) {
      auto candidate = joinWindowsPath(entry, name);
      if (fileExists(candidate)) return candidate;
    }
    if (semicolon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(semicolon + 1);
  }
}

}  // namespace

std::string joinWindowsPath(std::string_view directory, std::string_view name) {
  std::string out(directory);
  if (!out.empty() && (out.back() == '\\' || out.back() == '/')) return out + std::string(name);
  return out + "\\" + std::string(name);
}

std::vector<std::string> PowerShellLoginShell::commandArguments(const std::string& commandLine) const {
  return {"-NoLogo", "-Command", commandLine};
}

std::vector<std::string> CommandPromptShell::commandArguments(const std::string& commandLine) const {
  return {"/c", commandLine};
}

std::vector<std::string> PosixLoginShell::commandArguments(const std::string& commandLine) const {
  return {"-i", "-c", commandLine};
}

const std::string& executableOf(const LoginShell& shell) {
  return std::visit([](const auto& s) -> const std::string& { return s.executable; }, shell);
}

std::vector<std::string> commandArgumentsOf(const LoginShell& shell, const std::string& commandLine) {
  return std::visit([&](const auto& s) { return s.commandArguments(commandLine); }, shell);
}

LoginShell resolveLoginShell(const EnvironmentMap& environment,
                             const std::function<bool(const std::string&)>& fileExists) {
  for (const char* name : {"pwsh.exe", "powershell.exe"}) {
    if (auto found = windowsPathLookup(environment, name, fileExists)) return PowerShellLoginShell{*found};
  }
  if (const auto* systemRoot = findVariableIgnoringCase(environment, "SystemRoot")) {
    auto candidate = joinWindowsPath(*systemRoot, "System32\\WindowsPowerShell\\v1.0\\powershell.exe");
    if (fileExists(candidate)) return PowerShellLoginShell{candidate};
  }
  const auto* comSpec = findVariableIgnoringCase(environment, "ComSpec");
  return CommandPromptShell{comSpec != nullptr && !comSpec->empty() ? *comSpec : std::string("cmd.exe")};
}

LoginShell resolvePosixLoginShell(const EnvironmentMap& environment, const std::optional<std::string>& passwordShell) {
  if (const auto* shell = findVariable(environment, "SHELL"); shell != nullptr && !shell->empty()) {
    return PosixLoginShell{*shell};
  }
  if (passwordShell && !passwordShell->empty()) return PosixLoginShell{*passwordShell};
  return PosixLoginShell{"/bin/sh"};
}

std::optional<std::string> currentUserPasswordShell() {
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::array<char, 4096> buffer{};
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  if (found->pw_shell == nullptr || *found->pw_shell == '\0') return std::nullopt;
  return std::string(found->pw_shell);
}

bool takesLoginFlag(const std::string& executable) {
  const auto slash = executable.rfind('/');
  const std::string_view name = slash == std::string::npos ? std::string_view(executable)
                                                           : std::string_view(executable).substr(slash + 1);
  for (std::string_view shell : {"bash", "zsh", "fish", "ksh", "mksh", "dash", "sh"}) {
    if (name == shell) return true;
  }
  return false;
}

}  // namespace tarvik
