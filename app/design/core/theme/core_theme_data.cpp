#include "app/design/core/theme/core_theme_data.hpp"

#include "platform/base/hash.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace tarvik {

using platform::enumValueName;

CoreThemeData CoreThemeData::copyWith(const Changes& changes) const {
  CoreThemeData out = *this;
  if (changes.brightness) out.brightness = *changes.brightness;
  if (changes.colorScheme) out.colorScheme = *changes.colorScheme;
  if (changes.radiusScaling) out.radiusScaling = *changes.radiusScaling;
  if (changes.textScaling) out.textScaling = *changes.textScaling;
  return out;
}

nlohmann::ordered_json CoreThemeData::toJson() const {
  nlohmann::ordered_json colors = nlohmann::ordered_json::object();
  for (auto& [key, value] : colorScheme.toMap()) colors[key] = value;
  nlohmann::ordered_json json;
  json["brightness"] = std::string(enumValueName(brightness));
  json["designSystem"] = std::string(enumValueName(designSystem));
  // No theme of the system sets a default surface; one that does is written by name.
  json["defaultSurface"] = defaultSurface
                               ? nlohmann::ordered_json(std::string(enumValueName(*defaultSurface)))
                               : nlohmann::ordered_json(nullptr);
  json["textScaling"] = textScaling;
  json["sizeScaling"] = sizeScaling;
  json["radiusScaling"] = radiusScaling;
  json["tapSoundEnabled"] = tapSoundEnabled;
  json["colors"] = std::move(colors);
  return json;
}

}  // namespace tarvik

std::size_t std::hash<tarvik::CoreThemeData>::operator()(const tarvik::CoreThemeData& v) const {
  return tarvik::platform::hashOf(v.colorScheme, v.brightness, v.designSystem, v.typography,
                                  v.defaultSurface, v.geometry, v.textScaling, v.sizeScaling,
                                  v.radiusScaling, v.tapSoundEnabled);
}
