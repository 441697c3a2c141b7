#include "app/run/preview_source_watch.hpp"

#include "app/run/pubspec_text.hpp"
#include "platform/fs/atomic_file.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cctype>
#include <map>
#include <set>
#include <utility>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

struct SourceFolder {
  std::string_view name;
  FlutterReloadKind kind;
};

constexpr std::array<SourceFolder, 3> kAppFolders{{
    {"lib", FlutterReloadKind::reload},
    {"assets", FlutterReloadKind::restart},
    {"web", FlutterReloadKind::restart},
}};
constexpr std::array<SourceFolder, 2> kPackageFolders{{
    {"lib", FlutterReloadKind::reload},
    {"assets", FlutterReloadKind::restart},
}};

bool isWatchedFolder(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
    throw fs::filesystem_error("Exists failed", path, ec);
  }
  return fs::is_directory(status);
}

/// The first segment of `path` below `root`, or nothing when it does not lie below it.
std::optional<std::string> firstSegmentBelow(const fs::path& root, const fs::path& path) {
  const auto relative = path.lexically_relative(root);
  if (relative.empty() || relative.native() == ".") return std::nullopt;
  const auto first = relative.begin()->string();
  if (first == "..") return std::nullopt;
  return first;
}

template <std::size_t N>
std::optional<FlutterReloadKind> kindIn(const std::array<SourceFolder, N>& folders, const std::string& segment) {
  for (const auto& folder : folders) {
    if (folder.name == segment) return folder.kind;
  }
  return std::nullopt;
}

fs::path normalised(const fs::path& path) { return pubspec_text::normalisedPath(path); }

std::string percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

/// A package's `rootUri` as a folder: file URIs as they are, other URIs without a
/// scheme relative to the ".dart_tool" folder; nothing for any other scheme.
std::optional<fs::path> rootFolderOf(const std::string& rootUri, const fs::path& dartTool) {
  if (rootUri.starts_with("file://")) return normalised(percentDecoded(std::string_view(rootUri).substr(7)));
  const auto colon = rootUri.find(':');
  const auto slash = rootUri.find('/');
  if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) return std::nullopt;
  return normalised(dartTool / percentDecoded(rootUri));
}

bool isWithin(const fs::path& path, const fs::path& root) {
  return path == root || path.native().starts_with(root.native() + "/") || (root == "/" && path.is_absolute());
}

std::vector<fs::path> packagesBelowRoot(const fs::path& app) {
  fs::path root = app;
  while (!fs::exists(root / ".dart_tool" / "package_config.json")) {
    const auto parent = root.parent_path();
    if (parent == root) return {};
    root = parent;
  }
  const auto dartTool = root / ".dart_tool";
  const auto config = nlohmann::json::parse(platform::readFileBytes(dartTool / "package_config.json"));
  std::optional<std::string> appName;
  std::vector<std::pair<std::string, fs::path>> packages;
  for (const auto& entry : config.at("packages")) {
    const auto folder = rootFolderOf(entry.at("rootUri").get<std::string>(), dartTool);
    if (!folder || !isWithin(*folder, root)) continue;
    const auto name = entry.at("name").get<std::string>();
    if (*folder == app) {
      appName = name;
    } else {
      packages.emplace_back(name, *folder);
    }
  }
  if (!appName) return {};
  std::vector<fs::path> result;
  const auto graphFile = dartTool / "package_graph.json";
  if (!fs::exists(graphFile)) {
    for (auto& [name, folder] : packages) result.push_back(std::move(folder));
    return result;
  }
  std::map<std::string, fs::path> folderOf(packages.begin(), packages.end());
  std::map<std::string, std::vector<std::string>> dependenciesOf;
  const auto graph = nlohmann::json::parse(platform::readFileBytes(graphFile));
  for (const auto& entry : graph.at("packages")) {
    dependenciesOf[entry.at("name").get<std::string>()] = entry.value("dependencies", std::vector<std::string>{});
  }
  std::set<std::string> visited;
  std::vector<std::string> stack{*appName};
  while (!stack.empty()) {
    auto name = std::move(stack.back());
    stack.pop_back();
    if (!visited.insert(name).second) continue;
    if (auto folder = folderOf.find(name); folder != folderOf.end()) result.push_back(folder->second);
    for (const auto& dependency : dependenciesOf[name]) {
      if (folderOf.contains(dependency) && !visited.contains(dependency)) stack.push_back(dependency);
    }
  }
  return result;
}

}  // namespace

PreviewSourceWatch::PreviewSourceWatch(fs::path appFolder, std::function<void(FlutterReloadKind)> onChange,
                                       std::vector<fs::path> workspacePackages, platform::Clock& clock,
                                       WatcherFactory watcherFactory)
    : appFolder_(std::move(appFolder)),
      onChange_(std::move(onChange)),
      workspacePackages_(std::move(workspacePackages)),
      clock_(clock),
      watcherFactory_(std::move(watcherFactory)) {}

PreviewSourceWatch::~PreviewSourceWatch() = default;

void PreviewSourceWatch::start() {
  if (disposed_ || started_) return;
  started_ = true;
  auto watchFolder = [this](const fs::path& requested) {
    if (!isWatchedFolder(requested)) return;
    std::error_code ec;
    auto resolved = fs::canonical(requested, ec);
    if (ec) resolved = requested;
    auto onEvent = platform::bindWeak(weak_.weak(), [requested, resolved](PreviewSourceWatch& self,
                                                                          const std::string& path) {
      const fs::path reported(path);
      if (resolved != requested && isWithin(reported, resolved)) {
        self.changed((requested / reported.lexically_relative(resolved)).lexically_normal().string());
      } else {
        self.changed(path);
      }
    });
    if (auto subscription = watcherFactory_(resolved, std::move(onEvent))) {
      subscriptions_.push_back(std::move(*subscription));
    }
  };
  for (const auto& folder : kAppFolders) watchFolder(appFolder_ / folder.name);
  for (const auto& package : workspacePackages_) {
    for (const auto& folder : kPackageFolders) watchFolder(package / folder.name);
  }
}

awaitable<void> PreviewSourceWatch::dispose() {
  disposed_ = true;
  timer_.cancel();
  pending_.reset();
  for (auto& subscription : subscriptions_) subscription.cancel();
  subscriptions_.clear();
  co_return;
}

std::optional<FlutterReloadKind> PreviewSourceWatch::kindOf(const std::string& path) const {
  const fs::path changed(path);
  const auto base = changed.filename().string();
  if (base.starts_with('.') || base.ends_with('~')) return std::nullopt;
  std::optional<FlutterReloadKind> kind;
  if (auto segment = firstSegmentBelow(appFolder_, changed)) kind = kindIn(kAppFolders, *segment);
  for (auto package = workspacePackages_.begin(); !kind && package != workspacePackages_.end(); ++package) {
    if (auto segment = firstSegmentBelow(*package, changed)) kind = kindIn(kPackageFolders, *segment);
  }
  if (kind == FlutterReloadKind::reload && changed.extension() != ".dart") return std::nullopt;
  return kind;
}

void PreviewSourceWatch::changed(const std::string& path) {
  if (disposed_) return;
  const auto kind = kindOf(path);
  if (!kind) return;
  pending_ = (pending_ == FlutterReloadKind::restart || kind == FlutterReloadKind::restart) ? FlutterReloadKind::restart
                                                                                            : FlutterReloadKind::reload;
  timer_ = clock_.callAfter(kDebounce, platform::bindWeak(weak_.weak(), [](PreviewSourceWatch& self) {
                              auto kind = std::exchange(self.pending_, std::nullopt);
                              if (self.disposed_ || !kind) return;
                              self.onChange_(*kind);
                            }));
}

std::vector<fs::path> PreviewSourceWatch::workspacePackagesOf(const fs::path& appFolder) {
  try {
    return packagesBelowRoot(normalised(appFolder));
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace tarvik
