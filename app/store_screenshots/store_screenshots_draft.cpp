#include "app/store_screenshots/store_screenshots_draft.hpp"

#include "platform/text/utf8.hpp"

#include <algorithm>

namespace tarvik {

namespace {

bool draftIsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view draftTrimmed(std::string_view text) {
  while (!text.empty() && draftIsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && draftIsSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool draftIsHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

/// A path split by the platform's rules: its root ("/", "C:", "\\server") and its
/// components with "." and ".." resolved lexically.
struct DraftPath {
  std::string root;
  std::vector<std::string> components;
};

bool draftIsSeparator(char c, DesktopPlatform platform) {
  return c == '/' || (platform == DesktopPlatform::windows && c == '\\');
}

DraftPath draftSplit(std::string_view path, DesktopPlatform platform) {
  DraftPath out;
  std::size_t i = 0;
  if (platform == DesktopPlatform::windows && path.size() >= 2 && path[1] == ':') {
    out.root = std::string(path.substr(0, 2));
    i = 2;
  }
  if (i < path.size() && draftIsSeparator(path[i], platform)) out.root += '/';
  while (i < path.size()) {
    while (i < path.size() && draftIsSeparator(path[i], platform)) ++i;
    const auto start = i;
    while (i < path.size() && !draftIsSeparator(path[i], platform)) ++i;
    const auto part = path.substr(start, i - start);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!out.components.empty()) out.components.pop_back();
      continue;
    }
    out.components.emplace_back(part);
  }
  return out;
}

bool draftSameName(std::string_view a, std::string_view b, DesktopPlatform platform) {
  if (platform != DesktopPlatform::windows) return a == b;
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

std::string_view storeTargetLabel(StoreTarget target) {
  switch (target) {
    case StoreTarget::appStore: return "App Store";
    case StoreTarget::googlePlay: return "Google Play";
    case StoreTarget::microsoftStore: return "Microsoft Store";
  }
  return {};
}

std::vector<std::string_view> storeTargetSizes(StoreTarget target) {
  switch (target) {
    case StoreTarget::appStore: return {"iPhone 6.9\" 1320×2868", "iPad 13\" 2064×2752"};
    case StoreTarget::googlePlay: return {"휴대전화 1080×1920", "그래픽 이미지 1024×500"};
    case StoreTarget::microsoftStore: return {"데스크톱 3840×2160", "로고 300 · 150 · 71"};
  }
  return {};
}

std::string_view screenSourceKindLabel(ScreenSourceKind kind) {
  switch (kind) {
    case ScreenSourceKind::simulator: return "시뮬레이터";
    case ScreenSourceKind::folder: return "PNG 폴더";
    case ScreenSourceKind::figma: return "Figma Inputs";
  }
  return {};
}

std::string_view screenKindLabel(ScreenKind kind) {
  switch (kind) {
    case ScreenKind::phone: return "휴대전화";
    case ScreenKind::tablet: return "태블릿";
    case ScreenKind::landscape: return "가로 태블릿";
  }
  return {};
}

std::string_view screenKindFileWord(ScreenKind kind) { return platform::EnumNames<ScreenKind>::values[static_cast<std::size_t>(kind)]; }

std::optional<std::string> normalizeBrandColor(std::string_view text) {
  auto rest = draftTrimmed(text);
  if (!rest.empty() && rest.front() == '#') rest.remove_prefix(1);
  std::string digits(rest);
  if (digits.size() == 3 && draftIsHex(digits)) digits = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
  if (digits.size() != 6 || !draftIsHex(digits)) return std::nullopt;
  for (auto& c : digits) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 32);
  }
  return "#" + digits;
}

StoreScreenshotsDraft StoreScreenshotsDraft::copyWith(Change change) const {
  auto next = *this;
  if (change.source) next.source_ = *change.source;
  if (change.folderPath) next.folderPath_ = std::move(change.folderPath);
  if (change.captureKind) next.captureKind_ = *change.captureKind;
  if (change.appName) next.appName_ = std::move(*change.appName);
  if (change.brandColor) next.brandColor_ = std::move(*change.brandColor);
  if (change.targets) {
    next.targets_.clear();
    for (const auto target : *change.targets) {
      if (std::find(next.targets_.begin(), next.targets_.end(), target) == next.targets_.end()) {
        next.targets_.push_back(target);
      }
    }
  }
  if (change.copy) next.copy_ = std::move(*change.copy);
  if (change.exportJpg) next.exportJpg_ = *change.exportJpg;
  return next;
}

std::optional<std::string> StoreScreenshotsDraft::appNameProblem() const {
  if (platform::utf16Length(draftTrimmed(appName_)) > 60) return "앱 이름은 60자 이하로 적어 주세요.";
  return std::nullopt;
}

std::optional<std::string> StoreScreenshotsDraft::brandColorProblem() const {
  if (draftTrimmed(brandColor_).empty()) return std::nullopt;
  if (!normalizeBrandColor(brandColor_)) return "#RRGGBB 형식으로 적어 주세요. 예: #FF5A1F";
  return std::nullopt;
}

std::optional<std::string> StoreScreenshotsDraft::problem(std::size_t capturedScreens) const {
  if (source_ == ScreenSourceKind::simulator && capturedScreens == 0) return "시뮬레이터 화면을 한 장 이상 찍어 주세요.";
  if (source_ == ScreenSourceKind::folder && !folderPath_) return "PNG 폴더를 골라 주세요.";
  if (auto colour = brandColorProblem()) return colour;
  return appNameProblem();
}

std::string StoreScreenshotsDraft::appNameFor(std::string_view workspacePath, DesktopPlatform platform) const {
  std::string name;
  bool space = false;
  for (const char c : draftTrimmed(appName_)) {
    if (draftIsSpace(c)) {
      space = true;
      continue;
    }
    if (space) name += ' ';
    space = false;
    name += c;
  }
  if (!name.empty()) return name;
  const auto split = draftSplit(workspacePath, platform);
  return split.components.empty() ? std::string() : split.components.back();
}

std::pair<std::string, std::vector<std::string>> StoreScreenshotsDraft::folderFor(std::string_view workspacePath,
                                                                                 std::string_view folderPath,
                                                                                 DesktopPlatform platform) {
  const auto workspace = draftSplit(workspacePath, platform);
  const auto folder = draftSplit(folderPath, platform);
  bool inside = draftSameName(workspace.root, folder.root, platform) &&
                folder.components.size() >= workspace.components.size();
  for (std::size_t i = 0; inside && i < workspace.components.size(); ++i) {
    inside = draftSameName(workspace.components[i], folder.components[i], platform);
  }
  if (!inside) return {std::string(folderPath), {std::string(folderPath)}};
  if (folder.components.size() == workspace.components.size()) return {".", {}};
  std::string relative = ".";
  for (auto i = workspace.components.size(); i < folder.components.size(); ++i) relative += "/" + folder.components[i];
  return {relative, {}};
}

StoreScreenshotsRequest StoreScreenshotsDraft::toRequest(std::string_view workspacePath,
                                                         DesktopPlatform platform) const {
  StoreScreenshotsRequest request;
  switch (source_) {
    case ScreenSourceKind::simulator:
      request.folder = "./store-assets/screens";
      break;
    case ScreenSourceKind::folder: {
      auto [folder, extra] = folderFor(workspacePath, folderPath_.value_or(std::string()), platform);
      request.folder = std::move(folder);
      request.extraDirectories = std::move(extra);
      break;
    }
    case ScreenSourceKind::figma:
      break;
  }
  request.appName = appNameFor(workspacePath, platform);
  request.source = source_;
  request.brandColor = normalizeBrandColor(brandColor_);
  for (const auto target : kStoreTargets) {
    if (std::find(targets_.begin(), targets_.end(), target) != targets_.end()) request.targets.push_back(target);
  }
  const auto copy = draftTrimmed(copy_);
  if (!copy.empty()) request.copy = std::string(copy);
  request.exportJpg = exportJpg_;
  return request;
}

}  // namespace tarvik
