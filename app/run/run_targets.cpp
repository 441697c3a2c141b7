#include "app/run/run_targets.hpp"

#include "app/run/pubspec_text.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/fs/atomic_file.hpp"
#include "platform/text/utf8.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <system_error>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

constexpr int kDeepestListedLevel = 3;

constexpr std::array<std::string_view, 12> kSkippedFolders{
    "build", "node_modules", "Pods", "android", "ios", "macos", "windows", "linux", "web", "test", "integration_test",
    "lib"};

constexpr std::string_view kFlutterPreviewArguments[] = {
    "run", "-d", "web-server", "--web-hostname", "127.0.0.1", "--web-port", "0", "-t", "lib/main.dart"};

bool isFileAt(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool isFolderAt(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

/// Whether `folder` or one of its ancestors pins the Flutter SDK with fvm.
bool pinsFvm(const fs::path& folder) {
  auto current = fs::absolute(folder).lexically_normal();
  if (current.has_relative_path() && current.filename().empty()) current = current.parent_path();
  for (;;) {
    std::error_code ec;
    const auto pin = current / ".fvmrc";
    const auto pinStatus = fs::status(pin, ec);
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
      throw fs::filesystem_error("Cannot check existence of file", pin, ec);
    }
    if (fs::is_regular_file(pinStatus)) return true;
    const auto pinFolder = current / ".fvm";
    const auto folderStatus = fs::status(pinFolder, ec);
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
      throw fs::filesystem_error("Exists failed", pinFolder, ec);
    }
    if (fs::is_directory(folderStatus)) return true;
    const auto parent = current.parent_path();
    if (parent == current) return false;
    current = parent;
  }
}

/// Whether `bin` holds an entry whose name ends with ".dart" (not recursive).
bool hasDartProgram(const fs::path& bin) {
  if (!isFolderAt(bin)) return false;
  for (const auto& entry : fs::directory_iterator(bin)) {
    if (entry.path().string().ends_with(".dart")) return true;
  }
  return false;
}

struct PackageTools {
  std::string dart;
  std::string flutter;
  bool pinned = false;
};

RunTarget targetOf(std::string name, RunTargetKind kind, const fs::path& folder, std::string command) {
  RunTarget target;
  target.name = std::move(name);
  target.kind = kind;
  target.directory = folder.string();
  target.command = std::move(command);
  return target;
}

std::optional<RunTarget> appOf(const std::string& name, const fs::path& folder, const std::string& pubspec,
                               const std::string& dependencies, bool isFlutter, const PackageTools& tools) {
  if (pubspec_text::listsEntry(dependencies, "serverpod") && isFileAt(folder / "bin" / "main.dart") &&
      isFolderAt(folder / "config")) {
    auto target = targetOf(name, RunTargetKind::serverpodStack, folder, "serverpod start --no-flutter");
    target.frontends = pubspec_text::serverFrontendsOf(folder, pubspec);
    return target;
  }
  if (pubspec_text::listsEntry(dependencies, "jaspr") &&
      pubspec_text::listsEntry(pubspec_text::sectionOf(pubspec, "jaspr"), "mode")) {
    const bool local = pubspec_text::listsEntry(
        dependencies + "\n" + pubspec_text::sectionOf(pubspec, "dev_dependencies"), "jaspr_cli");
    auto target = targetOf(name, RunTargetKind::jasprWeb, folder,
                           tools.dart + " " + (local ? "" : "pub global ") + "run jaspr_cli:jaspr serve");
    target.usesFvm = tools.pinned;
    target.localJasprCli = local;
    return target;
  }
  if (isFlutter && (isFolderAt(folder / "windows") || isFolderAt(folder / "web"))) {
    if (!isFileAt(folder / "lib" / "main.dart")) return std::nullopt;
    auto target = targetOf(name, RunTargetKind::flutterApp, folder,
                           tools.flutter + " run -d web-server --web-hostname 127.0.0.1 --web-port 0 -t lib/main.dart");
    target.usesFvm = tools.pinned;
    target.hasWebTarget = isFolderAt(folder / "web");
    return target;
  }
  if (!isFlutter && hasDartProgram(folder / "bin")) {
    return targetOf(name, RunTargetKind::dartApp, folder, tools.dart + " run");
  }
  return std::nullopt;
}

void appendTargetsOf(const fs::path& folder, const std::string& pubspec, const PackageTools& tools,
                     std::vector<RunTarget>& out) {
  const auto name = pubspec_text::nameOf(pubspec).value_or(folder.filename().string());
  const auto dependencies = pubspec_text::sectionOf(pubspec, "dependencies");
  const bool isFlutter = pubspec_text::dependsOnFlutterSdk(dependencies);
  if (auto app = appOf(name, folder, pubspec, dependencies, isFlutter, tools)) out.push_back(std::move(*app));
  if (isFolderAt(folder / "test")) {
    out.push_back(targetOf(name, RunTargetKind::dartTest, folder, (isFlutter ? tools.flutter : tools.dart) + " test"));
  }
}

bool isSkippedFolder(const std::string& name) {
  return name.starts_with('.') || std::find(kSkippedFolders.begin(), kSkippedFolders.end(), name) != kSkippedFolders.end();
}

using PubspecVisitor = std::function<void(const fs::path& folder, const std::string& pubspec)>;

void visit(const fs::path& folder, int depth, const PubspecVisitor& onPubspec) {
  const auto pubspec = folder / "pubspec.yaml";
  if (isFileAt(pubspec)) onPubspec(folder, platform::decodeUtf8Tolerant(platform::readFileBytes(pubspec)));
  if (depth >= kDeepestListedLevel) return;
  std::vector<fs::path> children;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_directory() && !entry.is_symlink()) children.push_back(entry.path());
  }
  std::sort(children.begin(), children.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  for (const auto& child : children) {
    if (!isSkippedFolder(child.filename().string())) visit(child, depth + 1, onPubspec);
  }
}

}  // namespace

std::string_view titleOf(RunTargetKind kind) {
  switch (kind) {
    case RunTargetKind::serverpodStack:
      return "풀스택";
    case RunTargetKind::jasprWeb:
      return "Jaspr";
    case RunTargetKind::flutterApp:
      return "Flutter";
    case RunTargetKind::dartApp:
      return "Dart";
    case RunTargetKind::dartTest:
      return "테스트";
  }
  return "?";
}

std::string RunTarget::id() const { return std::string(platform::enumValueName(kind)) + ":" + directory; }

std::string RunTarget::previewRunId() const { return "preview:" + id(); }

std::string RunTarget::label() const { return std::string(titleOf(kind)) + ": " + name; }

std::string RunTarget::executable() const {
  if (kind == RunTargetKind::flutterApp) return usesFvm ? "fvm" : "flutter";
  if (kind == RunTargetKind::jasprWeb) return usesFvm ? "fvm" : "dart";
  const auto first = command.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  const auto end = command.find_first_of(" \t\r\n\f\v", first);
  return command.substr(first, end == std::string::npos ? std::string::npos : end - first);
}

std::vector<std::string> RunTarget::previewArguments() const {
  std::vector<std::string> arguments;
  if (kind == RunTargetKind::jasprWeb) {
    if (usesFvm) arguments.push_back("dart");
    if (!localJasprCli) arguments.insert(arguments.end(), {"pub", "global"});
    arguments.insert(arguments.end(), {"run", "jaspr_cli:jaspr", "serve"});
  } else {
    if (usesFvm) arguments.push_back("flutter");
    arguments.insert(arguments.end(), std::begin(kFlutterPreviewArguments), std::end(kFlutterPreviewArguments));
  }
  arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
  return arguments;
}

PreviewLaunch RunTarget::previewLaunchFor(DesktopPlatform platform,
                                          std::optional<std::vector<std::string>> arguments) const {
  std::string tool = usesFvm ? "fvm" : kind == RunTargetKind::jasprWeb ? "dart" : "flutter";
  auto toolArguments = arguments ? std::move(*arguments) : previewArguments();
  if (platform == DesktopPlatform::linuxDesktop) return {std::move(toolArguments), std::move(tool)};
  std::vector<std::string> shellArguments{"/d", "/c", std::move(tool)};
  shellArguments.insert(shellArguments.end(), std::make_move_iterator(toolArguments.begin()),
                        std::make_move_iterator(toolArguments.end()));
  return {std::move(shellArguments), "cmd.exe"};
}

std::vector<RunTarget> RunTarget::companionTargets(const std::vector<RunTarget>& all) const {
  std::vector<RunTarget> companions;
  for (const auto& frontend : frontends) {
    if (!frontend.autoLaunch) continue;
    for (const auto& target : all) {
      if (target.kind != RunTargetKind::flutterApp && target.kind != RunTargetKind::jasprWeb) continue;
      if (pubspec_text::normalisedPath(target.directory) != pubspec_text::normalisedPath(frontend.path)) continue;
      auto copy = target;
      copy.frontends.clear();
      copy.extraArguments.insert(copy.extraArguments.end(), frontend.arguments.begin(), frontend.arguments.end());
      companions.push_back(std::move(copy));
    }
  }
  return companions;
}

std::vector<RunTarget> scanRunTargets(const fs::path& folder) {
  PackageTools tools;
  tools.pinned = pinsFvm(folder);
  tools.dart = tools.pinned ? "fvm dart" : "dart";
  tools.flutter = tools.pinned ? "fvm flutter" : "flutter";
  std::vector<RunTarget> targets;
  visit(folder, 0, [&](const fs::path& at, const std::string& pubspec) { appendTargetsOf(at, pubspec, tools, targets); });
  std::stable_sort(targets.begin(), targets.end(), [](const RunTarget& a, const RunTarget& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    return a.directory < b.directory;
  });
  return targets;
}

std::optional<FlutterPreviewGap> scanFlutterPreviewGap(const fs::path& folder) {
  std::optional<FlutterPreviewGap> gap;
  visit(folder, 0, [&](const fs::path& at, const std::string& pubspec) {
    if (gap || !pubspec_text::dependsOnFlutterSdk(pubspec_text::sectionOf(pubspec, "dependencies"))) return;
    const bool hasMain = isFileAt(at / "lib" / "main.dart");
    const bool hasPlatform = isFolderAt(at / "web") || isFolderAt(at / "windows");
    // Such a package is a preview target already (one without "web" is refused when run).
    if (hasMain && hasPlatform) return;
    gap = FlutterPreviewGap{.name = pubspec_text::nameOf(pubspec).value_or(at.filename().string()),
                            .directory = at.string(),
                            .missingMain = !hasMain,
                            .missingWeb = !isFolderAt(at / "web")};
  });
  return gap;
}

std::string previewGapText(const FlutterPreviewGap& gap, std::optional<bool> flutterOnPath) {
  std::string text = "pubspec.yaml 의 Flutter 앱 «" + gap.name + "» — 미리보려면 다음이 필요해요.";
  if (flutterOnPath == false) {
    text += "\n`flutter` 명령을 PATH 에서 찾지 못했어요. 설치하거나 로그인 셸의 PATH 에 추가한 뒤 다시 열어 주세요.";
  }
  if (gap.missingMain) text += "\nlib/main.dart 가 없어요. 앱의 시작 파일을 만들어 주세요.";
  if (gap.missingWeb) {
    text += "\nweb 폴더가 없어요. 앱 폴더에서 `flutter create --platforms=web .` 로 웹 대상을 추가해 주세요.";
  }
  return text;
}

awaitable<std::optional<FlutterPreviewGap>> findFlutterPreviewGap(fs::path folder) {
  auto scan = [folder = std::move(folder)] { return scanFlutterPreviewGap(folder); };
  co_return co_await platform::runOffLoop(std::move(scan));
}

awaitable<std::vector<RunTarget>> detectRunTargets(fs::path folder) {
  auto scan = [folder = std::move(folder)] { return scanRunTargets(folder); };
  co_return co_await platform::runOffLoop(std::move(scan));
}

}  // namespace tarvik
