#include "app/design/core/component/contracts/mockup/mockup_profiles.hpp"

#include "app/design/core/component/contracts/mockup/mockup_catalogue_data.hpp"
#include "platform/base/errors.hpp"

namespace tarvik {

namespace {

// One shared instance per builder, built on first use (thread-safe static init).
template <MockupProfile (*Build)()>
const MockupProfileRef& cached() {
  static const MockupProfileRef profile = std::make_shared<const MockupProfile>(Build());
  return profile;
}

}  // namespace

const MockupProfileRef& MockupProfiles::iphone15Pro() { return cached<mockup_catalogue::iphone15Pro>(); }
const MockupProfileRef& MockupProfiles::iphone18ProMax() {
  return cached<mockup_catalogue::iphone18ProMax>();
}
const MockupProfileRef& MockupProfiles::iphoneDuo() { return cached<mockup_catalogue::iphoneDuo>(); }
const MockupProfileRef& MockupProfiles::galaxyZFold7() {
  return cached<mockup_catalogue::galaxyZFold7>();
}
const MockupProfileRef& MockupProfiles::galaxyZFlip7() {
  return cached<mockup_catalogue::galaxyZFlip7>();
}
const MockupProfileRef& MockupProfiles::galaxyZFlip8() {
  return cached<mockup_catalogue::galaxyZFlip8>();
}
const MockupProfileRef& MockupProfiles::pixel8() { return cached<mockup_catalogue::pixel8>(); }
const MockupProfileRef& MockupProfiles::galaxyS24() { return cached<mockup_catalogue::galaxyS24>(); }

const std::vector<MockupProfileRef>& MockupProfiles::models() {
  static const std::vector<MockupProfileRef> all{iphone15Pro(),  iphone18ProMax(), iphoneDuo(),
                                                 galaxyZFold7(), galaxyZFlip7(),   galaxyZFlip8(),
                                                 pixel8(),       galaxyS24()};
  return all;
}

const MockupProfileRef& MockupProfiles::byId(std::string_view id) {
  for (const auto& profile : models()) {
    if (profile->id == id) return profile;
  }
  throw platform::StateError("No element");
}

MockupCapture MockupProfiles::androidPortrait(MockupCondition condition,
                                              const MockupDisplaySpec& spec, std::string id,
                                              MockupSource source, double gestureBottomPx,
                                              double cutoutTopPx, double navigationBarPx,
                                              double gestureSidePx, double statusBarPx,
                                              double gestureTopPx, std::optional<MockupRegion> cutout,
                                              double cutoutBottomPx) {
  const double r = spec.pixelRatio;
  const double w = spec.width;
  const double h = spec.height;
  MockupCapture capture;
  capture.id = std::move(id);
  capture.condition = std::move(condition);
  capture.source = std::move(source);
  capture.window = MockupRect::ltwh(0, 0, w, h);
  capture.systemBarInsets = MockupInsets{statusBarPx / r, 0, navigationBarPx / r, 0};
  capture.cutoutInsets = MockupInsets{cutoutTopPx / r, 0, cutoutBottomPx / r, 0};
  if (cutout) capture.regions.push_back(*cutout);
  const double top = gestureTopPx / r;
  if (top > 0) capture.regions.push_back({MockupRegionKind::gesture, MockupRect::ltwh(0, 0, w, top)});
  const double bottom = gestureBottomPx / r;
  if (bottom > 0) {
    capture.regions.push_back({MockupRegionKind::gesture, MockupRect::ltwh(0, h - bottom, w, bottom)});
  }
  const double side = gestureSidePx / r;
  if (side > 0) {
    capture.regions.push_back({MockupRegionKind::gesture, MockupRect::ltwh(0, 0, side, h)});
    capture.regions.push_back({MockupRegionKind::gesture, MockupRect::ltwh(w - side, 0, side, h)});
  }
  return capture;
}

}  // namespace tarvik
