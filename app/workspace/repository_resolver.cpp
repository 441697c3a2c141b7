#include "app/workspace/repository_resolver.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/text/utf8.hpp"

#include <utf8proc.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <vector>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxLevels = 128;
constexpr std::size_t kPointerLimit = 4096;
constexpr std::size_t kConfigLimit = 262'144;
constexpr std::size_t kDisplayLimit = 300;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trimmedText(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool existsFollowing(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

/// The absolute normalised path with every link of its existing part resolved and the
/// missing names joined back on.
fs::path resolvedPathOf(const fs::path& path) {
  fs::path normalized = fs::absolute(path).lexically_normal();
  if (normalized.has_relative_path() && normalized.filename().empty()) normalized = normalized.parent_path();
  std::vector<fs::path> missing;
  fs::path current = normalized;
  while (!existsFollowing(current)) {
    if (current == current.parent_path()) return normalized;
    missing.push_back(current.filename());
    current = current.parent_path();
  }
  std::error_code error;
  fs::path resolved = fs::canonical(current, error);
  if (error) return normalized;
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) resolved /= *it;
  return resolved;
}

std::optional<fs::path> homeBoundary() {
  const char* home = std::getenv("HOME");
  if (!home) home = std::getenv("USERPROFILE");
  if (!home || !*home) return std::nullopt;
  return resolvedPathOf(home);
}

bool samePath(const fs::path& a, const fs::path& b) {
  if (a == b) return true;
  std::error_code error;
  const bool same = fs::equivalent(a, b, error);
  return !error && same;
}

std::optional<std::string> readText(const fs::path& path, std::size_t limit = kPointerLimit) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(limit + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.size() > limit) return std::nullopt;
  return platform::decodeUtf8Tolerant(bytes);
}

fs::path againstFolder(const fs::path& folder, std::string_view value) {
  const fs::path given{std::string(value)};
  return given.is_absolute() ? given : folder / given;
}

std::optional<fs::path> gitDirPointer(const fs::path& folder, const fs::path& gitFile) {
  const auto text = readText(gitFile);
  if (!text) return std::nullopt;
  const auto lineEnd = text->find_first_of("\r\n");
  const auto line = trimmedText(std::string_view(*text).substr(0, lineEnd));
  if (line.rfind("gitdir:", 0) != 0) return std::nullopt;
  const auto value = trimmedText(line.substr(7));
  if (value.empty()) return std::nullopt;
  return resolvedPathOf(againstFolder(folder, value));
}

std::optional<fs::path> mainCheckoutOf(const fs::path& folder, const fs::path& gitFile) {
  const auto gitDir = gitDirPointer(folder, gitFile);
  if (!gitDir) return std::nullopt;
  const auto commonText = readText(*gitDir / "commondir");
  if (!commonText) return std::nullopt;
  const auto common = trimmedText(*commonText);
  if (common.empty()) return std::nullopt;
  const fs::path commonDir = resolvedPathOf(againstFolder(*gitDir, common));
  const fs::path parent = gitDir->parent_path();
  if (parent.filename() != "worktrees" || !samePath(parent.parent_path(), commonDir)) return std::nullopt;
  const auto backText = readText(*gitDir / "gitdir");
  if (!backText) return std::nullopt;
  const auto back = trimmedText(*backText);
  if (back.empty() || !samePath(resolvedPathOf(againstFolder(*gitDir, back)), gitFile)) return std::nullopt;
  return commonDir.filename() == ".git" ? commonDir.parent_path() : commonDir;
}

fs::path repositoryRootOf(const fs::path& start) {
  const auto home = homeBoundary();
  fs::path current = start;
  for (int level = 0; level < kMaxLevels; ++level) {
    if (home && samePath(current, *home)) break;
    const fs::path dotGit = current / ".git";
    std::error_code error;
    const auto status = fs::status(dotGit, error);
    if (!error && fs::is_directory(status)) return current;
    if (!error && fs::exists(status)) return mainCheckoutOf(current, dotGit).value_or(current);
    if (current == current.parent_path()) break;
    current = current.parent_path();
  }
  return start;
}

std::string mapCase(std::string_view text, bool upper) {
  std::string out;
  for (const char32_t c : platform::toCodePoints(platform::decodeUtf8Tolerant(text))) {
    const auto mapped = upper ? utf8proc_toupper(static_cast<utf8proc_int32_t>(c))
                              : utf8proc_tolower(static_cast<utf8proc_int32_t>(c));
    platform::appendUtf8(out, static_cast<char32_t>(mapped));
  }
  return out;
}

bool volumeFoldsCase(const fs::path& root) {
  fs::path current = root;
  for (int level = 0; level < kMaxLevels; ++level) {
    const std::string name = current.filename().string();
    std::string swapped = mapCase(name, false);
    if (swapped == name) swapped = mapCase(name, true);
    if (!name.empty() && swapped != name && existsFollowing(current)) {
      const fs::path sibling = current.parent_path() / swapped;
      std::error_code error;
      const bool siblingExists = fs::exists(sibling, error);
      if (error) return true;
      if (!siblingExists) return false;
      const bool same = fs::equivalent(current, sibling, error);
      return error ? true : same;
    }
    if (current == current.parent_path()) break;
    current = current.parent_path();
  }
  return true;
}

std::optional<fs::path> gitDirOf(const fs::path& root) {
  const fs::path dotGit = root / ".git";
  std::error_code error;
  const auto status = fs::status(dotGit, error);
  if (!error && fs::is_directory(status)) return dotGit;
  if (!error && fs::exists(status)) return gitDirPointer(root, dotGit);
  if (fs::is_regular_file(root / "HEAD", error) && fs::is_directory(root / "objects", error)) return root;
  return std::nullopt;
}

bool isDisplayUnsafe(char32_t c) {
  return c <= 0x1F || c == 0x7F || c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

awaitable<RepositoryLocation> FileRepositoryResolver::locate(std::string directory) {
  if (trimmedText(directory).empty()) throw platform::ArgumentError("directory", "비어 있을 수 없다");
  auto work = [directory = std::move(directory)] { return FileRepositoryResolver().locateNow(directory); };
  co_return co_await platform::runOffLoop(std::move(work));
}

RepositoryLocation FileRepositoryResolver::locateNow(std::string_view directory) const {
  if (trimmedText(directory).empty()) throw platform::ArgumentError("directory", "비어 있을 수 없다");
  const fs::path real = resolvedPathOf(std::string(directory));
  const fs::path root = repositoryRootOf(real);
  RepositoryLocation location;
  location.realPath = real.string();
  location.key = RepositoryKey::fromRoot(root.string(), RepositoryPathRules{false, volumeFoldsCase(root)});
  return location;
}

std::optional<std::string> FileRepositoryResolver::remoteUrlOf(const RepositoryKey& key) const {
  const auto gitDir = gitDirOf(fs::path(key.path));
  if (!gitDir) return std::nullopt;
  const auto config = readText(*gitDir / "config", kConfigLimit);
  if (!config) return std::nullopt;
  const auto url = remoteUrlFromGitConfig(*config);
  if (!url) return std::nullopt;
  return displayRemoteUrl(*url);
}

std::optional<std::string> remoteUrlFromGitConfig(std::string_view config) {
  static const std::regex header(R"re(^\[\s*([A-Za-z0-9.\-]+)(?:\s*"([^"]*)")?\s*\])re");
  static const std::regex urlLine(R"(^url\s*=\s*(.*)$)", std::regex::icase);
  std::optional<std::string> currentRemote;
  bool inRemote = false;
  std::vector<std::pair<std::optional<std::string>, std::string>> found;
  std::size_t start = 0;
  while (start <= config.size()) {
    auto end = config.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = config.size();
    const std::string line(trimmedText(config.substr(start, end - start)));
    start = end + 1;
    if (end < config.size() && config[end] == '\r' && end + 1 < config.size() && config[end + 1] == '\n') ++start;
    if (line.empty() || line[0] == '#' || line[0] == ';') {
      if (end == config.size()) break;
      continue;
    }
    std::smatch match;
    if (std::regex_search(line, match, header)) {
      std::string section = match[1].str();
      for (auto& c : section) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      inRemote = section == "remote";
      currentRemote = inRemote && match[2].matched ? std::optional<std::string>(match[2].str()) : std::nullopt;
    } else if (inRemote && std::regex_match(line, match, urlLine)) {
      const bool seen = std::any_of(found.begin(), found.end(), [&](const auto& f) { return f.first == currentRemote; });
      if (!seen) {
        std::string value(trimmedText(match[1].str()));
        if (value.size() > 1 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        found.emplace_back(currentRemote, std::move(value));
      }
    }
    if (end == config.size()) break;
  }
  if (found.empty()) return std::nullopt;
  for (const auto& [name, url] : found) {
    if (name == "origin") return url;
  }
  return found.front().second;
}

std::string displayRemoteUrl(std::string_view url) {
  std::string cleaned;
  for (const char32_t c : platform::toCodePoints(platform::decodeUtf8Tolerant(url))) {
    if (!isDisplayUnsafe(c)) platform::appendUtf8(cleaned, c);
  }
  std::string text(trimmedText(cleaned));
  for (std::string_view scheme : {"http://", "https://"}) {
    if (!startsWithIgnoringCase(text, scheme)) continue;
    const auto authorityEnd = text.find('/', scheme.size());
    const auto at = text.rfind('@', authorityEnd == std::string::npos ? std::string::npos : authorityEnd);
    if (at != std::string::npos && at >= scheme.size() &&
        (authorityEnd == std::string::npos || at < authorityEnd)) {
      text.erase(scheme.size(), at + 1 - scheme.size());
    }
    break;
  }
  if (platform::codePointLength(text) > kDisplayLimit) {
    text = text.substr(0, platform::byteOffsetOfCodePoint(text, kDisplayLimit)) + "…";
  }
  return text;
}

std::string displayRepositoryPath(std::string_view path) {
  std::string out;
  for (const char32_t c : platform::toCodePoints(platform::decodeUtf8Tolerant(path))) {
    platform::appendUtf8(out, isDisplayUnsafe(c) ? char32_t{0xFFFD} : c);
  }
  return out;
}

}  // namespace tarvik
