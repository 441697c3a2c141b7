#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace tarvik {

/// An icon's SVG markup and its view-box size after transforms.
struct IconSvgData {
  std::string body;
  int width = 16;
  int height = 16;

  /// {"body": …, "width": …, "height": …}.
  nlohmann::ordered_json toJson() const;
  /// The object `toJson` writes; throws `FormatError` for another shape.
  static IconSvgData fromJson(const nlohmann::json& json);

  bool operator==(const IconSvgData&) const = default;
};

}  // namespace tarvik
