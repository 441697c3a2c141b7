#include "app/projects/project_path_rules.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace tarvik {
namespace {

bool isWindows(const ProjectPathRules& rules) { return rules.platform == DesktopPlatform::windows; }
char separatorOf(const ProjectPathRules& rules) { return isWindows(rules) ? '\\' : '/'; }

bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string workingDirectoryOf(const ProjectPathRules& rules) {
  if (!rules.workingDirectory.empty()) return rules.workingDirectory;
  std::error_code error;
  auto cwd = std::filesystem::current_path(error);
  return error ? std::string(1, separatorOf(rules)) : cwd.string();
}

/// Splits an absolute path into its root ("/", "C:\", "\\") and the rest.
std::pair<std::string, std::string> splitRoot(const std::string& path, const ProjectPathRules& rules) {
  if (!isWindows(rules)) return {"/", path.substr(1)};
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') return {"\\\\", path.substr(2)};
  if (path.size() >= 2 && isDriveLetter(path[0]) && path[1] == ':') {
    return {path.substr(0, 2) + "\\", path.substr(2)};
  }
  return {"\\", path.substr(1)};
}

bool isAbsoluteFor(const std::string& path, const ProjectPathRules& rules) {
  if (!isWindows(rules)) return !path.empty() && path[0] == '/';
  if (path.size() >= 3 && isDriveLetter(path[0]) && path[1] == ':' && path[2] == '\\') return true;
  return path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
}

std::string withSeparators(std::string_view path, const ProjectPathRules& rules) {
  std::string out(path);
  if (isWindows(rules)) {
    for (auto& c : out) {
      if (c == '/') c = '\\';
    }
  }
  return out;
}

bool asciiEqualFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

bool samePathText(std::string_view a, std::string_view b, const ProjectPathRules& rules) {
  return isWindows(rules) ? asciiEqualFolded(a, b) : a == b;
}

}  // namespace

std::string normalizeProjectPath(std::string_view raw, const ProjectPathRules& rules) {
  const char sep = separatorOf(rules);
  std::string path = withSeparators(raw, rules);
  if (!isAbsoluteFor(path, rules)) {
    std::string base = withSeparators(workingDirectoryOf(rules), rules);
    if (isWindows(rules) && !path.empty() && path[0] == '\\') {
      // A rooted path without a drive takes the working directory's drive.
      path = splitRoot(base, rules).first.substr(0, 2) + path;
    } else if (isWindows(rules) && path.size() >= 2 && isDriveLetter(path[0]) && path[1] == ':') {
      path = path.substr(0, 2) + "\\" + path.substr(2);
    } else {
      path = base + sep + path;
    }
  }
  auto [root, rest] = splitRoot(path, rules);
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= rest.size()) {
    auto end = rest.find(sep, start);
    if (end == std::string::npos) end = rest.size();
    std::string segment = rest.substr(start, end - start);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(std::move(segment));
    }
    start = end + 1;
  }
  std::string out = root;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += sep;
    out += segments[i];
  }
  return out;
}

bool isSameProjectPath(std::string_view a, std::string_view b, const ProjectPathRules& rules) {
  return samePathText(normalizeProjectPath(a, rules), normalizeProjectPath(b, rules), rules);
}

std::string projectNameOf(std::string_view path, const ProjectPathRules& rules) {
  std::string text(path);
  auto last = text.find_last_of(isWindows(rules) ? "/\\" : "/");
  std::string segment = last == std::string::npos ? text : text.substr(last + 1);
  return segment.empty() ? text : segment;
}

std::optional<std::string> userHomeDirectory() {
  if (const char* home = std::getenv("HOME")) return std::string(home);
  if (const char* profile = std::getenv("USERPROFILE")) return std::string(profile);
  return std::nullopt;
}

std::string abbreviateHome(std::string_view path, const std::optional<std::string>& home,
                           const ProjectPathRules& rules) {
  if (!home || home->empty()) return std::string(path);
  const char sep = separatorOf(rules);
  const std::string full = normalizeProjectPath(path, rules);
  const std::string base = normalizeProjectPath(*home, rules);
  if (samePathText(full, base, rules)) return "~";
  std::string prefix = base;
  if (prefix.back() != sep) prefix += sep;
  if (full.size() > prefix.size() && samePathText(std::string_view(full).substr(0, prefix.size()), prefix, rules)) {
    return std::string("~") + sep + full.substr(prefix.size());
  }
  return std::string(path);
}

std::string expandHome(std::string_view text, const std::optional<std::string>& home,
                       const ProjectPathRules& rules) {
  if (!home || home->empty()) return std::string(text);
  if (text == "~") return *home;
  const bool slash = text.starts_with("~/");
  // A backslash is an ordinary file-name character on Linux.
  const bool backslash = isWindows(rules) && text.starts_with("~\\");
  if (!slash && !backslash) return std::string(text);
  const char sep = separatorOf(rules);
  std::string out = *home;
  if (out.back() != '/' && out.back() != sep) out += sep;
  out += text.substr(2);
  return out;
}

std::string defaultProjectsParent(const std::optional<std::string>& home, const ProjectPathRules& rules) {
  if (!home) return workingDirectoryOf(rules);
  std::string projects = *home;
  if (projects.empty() || (projects.back() != '/' && projects.back() != separatorOf(rules))) {
    projects += separatorOf(rules);
  }
  projects += "Projects";
  std::error_code error;
  if (std::filesystem::is_directory(projects, error)) return projects;
  return *home;
}

}  // namespace tarvik
