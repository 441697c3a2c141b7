#include "platform/paths/xdg.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace tarvik::platform {
namespace {

std::filesystem::path fromEnvironment(const char* name, const char* fallbackUnderHome) {
  if (const char* value = std::getenv(name); value && *value && value[0] == '/') return value;
  return homeDirectory() / fallbackUnderHome;
}

}  // namespace

std::filesystem::path homeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir) {
    return result->pw_dir;
  }
  return "/";
}

std::filesystem::path xdgDataHome() { return fromEnvironment("XDG_DATA_HOME", ".local/share"); }
std::filesystem::path xdgConfigHome() { return fromEnvironment("XDG_CONFIG_HOME", ".config"); }
std::filesystem::path xdgStateHome() { return fromEnvironment("XDG_STATE_HOME", ".local/state"); }
std::filesystem::path xdgCacheHome() { return fromEnvironment("XDG_CACHE_HOME", ".cache"); }

std::filesystem::path xdgRuntimeDir() {
  if (const char* value = std::getenv("XDG_RUNTIME_DIR"); value && value[0] == '/') return value;
  return {};
}

std::filesystem::path applicationSupportDirectory() { return xdgDataHome() / "tarvik"; }
std::filesystem::path applicationConfigDirectory() { return xdgConfigHome() / "tarvik"; }

}  // namespace tarvik::platform
