#include "app/views/preview/tarvik_preview_device.hpp"

#include <cmath>
#include <limits>
#include <utility>

namespace tarvik::views {

namespace {

constexpr std::string_view kRotatedSuffix = "-rotated";

bool previewEndsRotated(const std::string& id) {
  return id.size() >= kRotatedSuffix.size() &&
         id.compare(id.size() - kRotatedSuffix.size(), kRotatedSuffix.size(), kRotatedSuffix) == 0;
}

std::string previewToggledRotatedId(const std::string& id) {
  if (previewEndsRotated(id)) return id.substr(0, id.size() - kRotatedSuffix.size());
  return id + std::string(kRotatedSuffix);
}

TarvikPreviewFrameKind previewKindOf(const MockupProfile& profile) {
  return profile.kind == MockupDeviceKind::foldable ? TarvikPreviewFrameKind::foldable
                                                    : TarvikPreviewFrameKind::phone;
}

/// The device with `condition` and `id`, sized by the window the profile shows in it.
TarvikPreviewDevice previewConfigured(const TarvikPreviewDevice& device,
                                      const MockupProfileRef& profile,
                                      const MockupCondition& condition, std::string id) {
  const MockupViewport v = MockupProfileSelection{profile, condition, false}.resolve();
  const MockupRect window = v.window();
  TarvikPreviewDevice out = device;
  out.id = std::move(id);
  out.condition = condition;
  out.width = window.width;
  out.height = window.height;
  return out;
}

}  // namespace

const std::vector<TarvikPreviewDevice>& TarvikPreviewDevice::presets() {
  static const std::vector<TarvikPreviewDevice> list = [] {
    std::vector<TarvikPreviewDevice> out{
        {.id = "phone", .label = "폰", .width = 393, .height = 852, .kind = TarvikPreviewFrameKind::phone},
        {.id = "tablet", .label = "태블릿", .width = 834, .height = 1194, .kind = TarvikPreviewFrameKind::tablet},
        {.id = "desktop", .label = "데스크탑", .width = 1280, .height = 800, .kind = TarvikPreviewFrameKind::desktop},
    };
    const auto& c = catalog();
    out.insert(out.end(), c.begin(), c.end());
    return out;
  }();
  return list;
}

const std::vector<TarvikPreviewDevice>& TarvikPreviewDevice::catalog() {
  static const std::vector<TarvikPreviewDevice> list = [] {
    std::vector<TarvikPreviewDevice> out;
    for (const auto& profile : MockupProfiles::models()) out.push_back(fromProfile(profile));
    return out;
  }();
  return list;
}

const TarvikPreviewDevice& TarvikPreviewDevice::phone() { return presets().front(); }

TarvikPreviewDevice TarvikPreviewDevice::fromProfile(const MockupProfileRef& profile) {
  const MockupViewport v = MockupProfileSelection{profile, profile->defaultCondition, false}.resolve();
  const MockupRect window = v.window();
  return {.id = profile->id,
          .label = profile->label,
          .width = window.width,
          .height = window.height,
          .kind = previewKindOf(*profile),
          .profileId = profile->id,
          .condition = std::nullopt,
          .showSafeArea = false};
}

std::string TarvikPreviewDevice::presetId() const {
  return previewEndsRotated(id) ? id.substr(0, id.size() - kRotatedSuffix.size()) : id;
}

TarvikPreviewDevice TarvikPreviewDevice::withSafeArea(bool on) const {
  TarvikPreviewDevice out = *this;
  out.showSafeArea = on;
  return out;
}

std::optional<MockupProfileSelection> TarvikPreviewDevice::profileSelection() const {
  if (!profileId) return std::nullopt;
  const MockupProfileRef& profile = MockupProfiles::byId(*profileId);
  return MockupProfileSelection{profile, condition ? *condition : profile->defaultCondition, true};
}

double TarvikPreviewDevice::foldAngle() const {
  const auto s = profileSelection();
  if (!s || !s->condition.foldAngle) return 180;
  return *s->condition.foldAngle;
}

bool TarvikPreviewDevice::isCover() const {
  const auto s = profileSelection();
  return s && s->condition.display == MockupDisplay::cover;
}

double TarvikPreviewDevice::nextFoldAngle() const {
  const auto s = profileSelection();
  if (!s) return foldAngle();
  if (isCover()) return 180;
  if (foldAngle() != 180) return 0;
  return s->profile->partialFoldAngle;
}

TarvikPreviewDevice TarvikPreviewDevice::rotated() const {
  const auto s = profileSelection();
  if (!s) {
    TarvikPreviewDevice out = *this;
    std::swap(out.width, out.height);
    out.id = previewToggledRotatedId(id);
    return out;
  }
  const MockupRotation next = s->condition.rotation == MockupRotation::portrait
                                  ? MockupRotation::landscapeLeft
                                  : MockupRotation::portrait;
  return previewConfigured(*this, s->profile, s->condition.copyWith({.rotation = next}),
                           previewToggledRotatedId(id));
}

TarvikPreviewDevice TarvikPreviewDevice::toggledFold() const {
  const auto s = profileSelection();
  if (!s || s->profile->kind != MockupDeviceKind::foldable) return *this;
  const MockupViewport v = resolvePreviewFold(*s, nextFoldAngle());
  return previewConfigured(*this, s->profile, v.condition, id);
}

MockupViewport resolvePreviewFold(const MockupProfileSelection& selection, double foldAngle) {
  MockupViewport resolved = selection.resolve(foldAngle);
  if (resolved.condition.display == selection.condition.display || resolved.capture) {
    return resolved;
  }
  const MockupCondition& want = resolved.condition;
  const MockupCapture* winner = nullptr;
  double best = std::numeric_limits<double>::infinity();
  for (const auto& capture : selection.profile->captures) {
    const MockupCondition& c = capture.condition;
    if (!c.foldAngle && want.foldAngle) continue;
    // Equal apart from rotation, OS build, SDK and fold angle.
    const MockupCondition aligned = c.copyWith(
        {.foldAngle = want.foldAngle, .osBuild = want.osBuild, .rotation = want.rotation, .sdk = want.sdk});
    if (!(aligned == want)) continue;
    const double cost = (c.foldAngle ? std::fabs(*c.foldAngle - foldAngle) : 0) +
                        (c.rotation != want.rotation ? 181 : 0);
    if (cost < best) {
      best = cost;
      winner = &capture;
    }
  }
  if (!winner) return resolved;
  const MockupCondition substitute =
      want.copyWith({.osBuild = winner->condition.osBuild, .sdk = winner->condition.sdk});
  return MockupProfileSelection{selection.profile, substitute, true}.resolve(foldAngle);
}

}  // namespace tarvik::views
