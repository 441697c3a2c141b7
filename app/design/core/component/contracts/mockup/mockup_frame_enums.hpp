#pragma once

#include "platform/base/enum_names.hpp"

#include <array>
#include <string_view>

namespace tarvik {

/// The generic device frame: `phone` (index 0) or `tablet`.
enum class CoreMockupDevice { phone, tablet };
enum class CoreMockupOrientation { portrait, landscape };
/// `realistic` is the default; only it shows camera, status bar and gesture bar by default.
enum class CoreMockupDeviceFinish { realistic, flat };
/// Declaration order matters: layouts switch on it.
enum class CoreMockupDeviceEdge { left, right, top, bottom };
/// An island inside the screen, or a small camera in the bezel.
enum class CoreMockupCameraPlacement { screen, bezel };
/// How app content fills a mock-up's screen; every frame here uses `fullScreen`.
enum class MockupContentFit { fullScreen };

}  // namespace tarvik

namespace tarvik::platform {
template <>
struct EnumNames<CoreMockupDevice> {
  static constexpr std::string_view type = "CoreMockupDevice";
  static constexpr std::array<std::string_view, 2> values{"phone", "tablet"};
};
template <>
struct EnumNames<CoreMockupOrientation> {
  static constexpr std::string_view type = "CoreMockupOrientation";
  static constexpr std::array<std::string_view, 2> values{"portrait", "landscape"};
};
template <>
struct EnumNames<CoreMockupDeviceFinish> {
  static constexpr std::string_view type = "CoreMockupDeviceFinish";
  static constexpr std::array<std::string_view, 2> values{"realistic", "flat"};
};
template <>
struct EnumNames<CoreMockupDeviceEdge> {
  static constexpr std::string_view type = "CoreMockupDeviceEdge";
  static constexpr std::array<std::string_view, 4> values{"left", "right", "top", "bottom"};
};
template <>
struct EnumNames<CoreMockupCameraPlacement> {
  static constexpr std::string_view type = "CoreMockupCameraPlacement";
  static constexpr std::array<std::string_view, 2> values{"screen", "bezel"};
};
template <>
struct EnumNames<MockupContentFit> {
  static constexpr std::string_view type = "MockupContentFit";
  static constexpr std::array<std::string_view, 1> values{"fullScreen"};
};
}  // namespace tarvik::platform
