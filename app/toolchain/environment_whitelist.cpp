#include "app/toolchain/environment_whitelist.hpp"

#include <algorithm>
#include <cctype>

extern char** environ;

namespace tarvik {
namespace {

std::string upper(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

const std::vector<std::string> kAlways{
    "PATH", "HOME", "LANG", "TZ", "TMPDIR", "TMP", "TEMP", "GIT_TERMINAL_PROMPT", "PUB_CACHE", "GRADLE_USER_HOME",
    "CP_HOME_DIR", "ANDROID_HOME", "FLUTTER_ROOT", "HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY", "http_proxy",
    "https_proxy", "no_proxy",
};
const std::vector<std::string> kTerminal{"TERM", "COLORTERM", "CLICOLOR", "CLICOLOR_FORCE", "FORCE_COLOR"};
const std::vector<std::string> kWindows{
    "USERPROFILE", "LOCALAPPDATA", "APPDATA", "SystemRoot", "SystemDrive", "ComSpec", "PATHEXT", "NUMBER_OF_PROCESSORS",
};
// What a person's tools need on Linux: who the user is, where their home and
// configuration live, the display, the runtime directory and the SSH agent that git
// uses. Deliberately absent: the session bus address and the keyring's control socket,
// which would hand a child the session's secret store.
const std::vector<std::string> kLinux{
    "USER", "LOGNAME", "SHELL", "LANGUAGE", "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR",
    "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "SSH_AUTH_SOCK",
};

}  // namespace

EnvironmentWhitelist::EnvironmentWhitelist(std::vector<std::string> names, DesktopPlatform platform)
    : names_(std::move(names)), platform_(platform) {}

EnvironmentWhitelist EnvironmentWhitelist::forPlatform(DesktopPlatform platform, bool terminal) {
  std::vector<std::string> names = kAlways;
  if (terminal) names.insert(names.end(), kTerminal.begin(), kTerminal.end());
  const auto& own = platform == DesktopPlatform::windows ? kWindows : kLinux;
  names.insert(names.end(), own.begin(), own.end());
  return EnvironmentWhitelist(std::move(names), platform);
}

bool EnvironmentWhitelist::matches(std::string_view name) const {
  if (std::find(names_.begin(), names_.end(), name) != names_.end()) return true;
  if (platform_ != DesktopPlatform::windows) return false;
  const auto wanted = upper(name);
  return std::any_of(names_.begin(), names_.end(), [&](const std::string& n) { return upper(n) == wanted; });
}

bool EnvironmentWhitelist::allows(std::string_view name) const {
  if (matches(name)) return true;
  const std::string tested = platform_ == DesktopPlatform::windows ? upper(name) : std::string(name);
  return std::any_of(prefixes_.begin(), prefixes_.end(), [&](const std::string& p) { return tested.starts_with(p); });
}

EnvironmentMap EnvironmentWhitelist::filter(const EnvironmentMap& variables) const {
  EnvironmentMap out;
  for (const auto& entry : variables) {
    if (allows(entry.first)) out.push_back(entry);
  }
  return out;
}

EnvironmentNotAllowed::EnvironmentNotAllowed(std::string name)
    : std::runtime_error("EnvironmentNotAllowed: 환경변수 `" + name +
                         "` 은 화이트리스트에 없어 자식 프로세스로 전달되지 않는다. 통과가 필요하면 화이트리스트에 "
                         "근거와 함께 추가하라 — 호출부에서 우회하지 않는다."),
      name_(std::move(name)) {}

const std::string* findVariable(const EnvironmentMap& variables, std::string_view name) {
  for (const auto& [n, value] : variables) {
    if (n == name) return &value;
  }
  return nullptr;
}

const std::string* findVariableIgnoringCase(const EnvironmentMap& variables, std::string_view name) {
  if (const auto* exact = findVariable(variables, name)) return exact;
  const auto wanted = upper(name);
  for (const auto& [n, value] : variables) {
    if (upper(n) == wanted) return &value;
  }
  return nullptr;
}

void setVariable(EnvironmentMap& variables, std::string name, std::string value) {
  for (auto& entry : variables) {
    if (entry.first == name) {
      entry.second = std::move(value);
      return;
    }
  }
  variables.emplace_back(std::move(name), std::move(value));
}

EnvironmentMap currentProcessEnvironment() {
  EnvironmentMap out;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    const auto eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    const std::string name(text.substr(0, eq));
    if (findVariable(out, name) == nullptr) out.emplace_back(name, std::string(text.substr(eq + 1)));
  }
  return out;
}

}  // namespace tarvik
