#include "app/design/core/icons/icon_svg_data.hpp"

#include "platform/base/errors.hpp"

#include <nlohmann/json.hpp>

namespace tarvik {

nlohmann::ordered_json IconSvgData::toJson() const {
  nlohmann::ordered_json out;
  out["body"] = body;
  out["width"] = width;
  out["height"] = height;
  return out;
}

IconSvgData IconSvgData::fromJson(const nlohmann::json& json) {
  if (!json.is_object() || !json.contains("body") || !json["body"].is_string() ||
      !json.contains("width") || !json["width"].is_number_integer() || !json.contains("height") ||
      !json["height"].is_number_integer()) {
    throw platform::FormatError("icon data must be an object with a text body and integer sizes");
  }
  return {.body = json["body"].get<std::string>(),
          .width = json["width"].get<int>(),
          .height = json["height"].get<int>()};
}

}  // namespace tarvik
