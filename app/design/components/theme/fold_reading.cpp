#include "app/design/components/theme/fold_reading.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>

namespace tarvik::kit {

namespace fold_reading_detail {

using engine::EncodableMap;
using engine::EncodableValue;

const EncodableValue* field(const EncodableMap& map, const char* name) {
  const auto at = map.find(EncodableValue(name));
  return at == map.end() ? nullptr : &at->second;
}

std::optional<double> number(const EncodableValue* value) {
  if (!value) return std::nullopt;
  if (const auto* d = std::get_if<double>(value)) return *d;
  if (const auto* i = std::get_if<std::int32_t>(value)) return static_cast<double>(*i);
  if (const auto* l = std::get_if<std::int64_t>(value)) return static_cast<double>(*l);
  return std::nullopt;
}

std::optional<FoldDivision> division(const EncodableValue& value) {
  const auto* map = std::get_if<EncodableMap>(&value);
  if (!map) return std::nullopt;
  const auto left = number(field(*map, "left"));
  const auto top = number(field(*map, "top"));
  const auto width = number(field(*map, "width"));
  const auto height = number(field(*map, "height"));
  const auto* activeValue = field(*map, "active");
  const auto* active = activeValue ? std::get_if<bool>(activeValue) : nullptr;
  if (!left || !top || !width || !height || !active) return std::nullopt;
  // NaN fails both comparisons and is refused with the negative sizes.
  if (!(*width >= 0) || !(*height >= 0)) return std::nullopt;
  return FoldDivision{engine::Rect::fromLTWH(*left, *top, *width, *height), *active};
}

std::string number1(double v) {
  std::ostringstream out;
  out.setf(std::ios::fixed);
  out.precision(1);
  out << v;
  return out.str();
}

}  // namespace fold_reading_detail

std::string FoldDivision::toString() const {
  using fold_reading_detail::number1;
  return "FoldDivision(Rect.fromLTRB(" + number1(bounds.left) + ", " + number1(bounds.top) + ", " +
         number1(bounds.right) + ", " + number1(bounds.bottom) + "), active: " + (active ? "true" : "false") + ")";
}

const FoldReading& FoldReading::unavailable() {
  static const FoldReading reading;
  return reading;
}

FoldReading FoldReading::fromMessage(const engine::EncodableValue& message) {
  using namespace fold_reading_detail;
  const auto* map = std::get_if<EncodableMap>(&message);
  if (!map) return unavailable();
  const auto* statusValue = field(*map, "status");
  const auto* statusText = statusValue ? std::get_if<std::string>(statusValue) : nullptr;
  if (!statusText) return unavailable();
  const auto status = platform::enumFromName<FoldHingeStatus>(*statusText);
  if (!status) return unavailable();
  const auto* divisionsValue = field(*map, "divisions");
  const auto* list = divisionsValue ? std::get_if<engine::EncodableList>(divisionsValue) : nullptr;
  if (!list) return unavailable();
  std::vector<FoldDivision> divisions;
  divisions.reserve(list->size());
  for (const auto& item : *list) {
    auto parsed = division(item);
    if (!parsed) return unavailable();
    divisions.push_back(*parsed);
  }
  return FoldReading(*status, std::move(divisions));
}

std::vector<engine::DisplayFeature> FoldReading::displayFeaturesFor(engine::Size windowSize) const {
  using engine::DisplayFeature;
  using engine::Rect;
  std::vector<DisplayFeature> features;
  if (status_ == FoldHingeStatus::unavailable || status_ == FoldHingeStatus::closed) return features;
  const double w = windowSize.width;
  const double h = windowSize.height;
  for (const auto& division : divisions_) {
    const Rect& b = division.bounds;
    if (std::max(b.width(), b.height()) <= 0) continue;
    // A division counts when it spans the window in one direction (half a pixel of slack
    // at the ends) and stays inside it; it then runs the full length of the window.
    Rect band;
    if (b.top <= 0.5 && b.bottom >= h - 0.5 && b.left >= 0 && b.right <= w) {
      band = Rect::fromLTRB(b.left, 0, b.right, h);
    } else if (b.left <= 0.5 && b.right >= w - 0.5 && b.top >= 0 && b.bottom <= h) {
      band = Rect::fromLTRB(0, b.top, w, b.bottom);
    } else {
      continue;
    }
    DisplayFeature feature{.type = DisplayFeature::Type::fold};
    if (status_ == FoldHingeStatus::partiallyOpen && division.active) {
      feature.bounds = band;
      feature.state = DisplayFeature::State::postureHalfOpened;
    } else {
      if (band.height() >= band.width()) {
        const double x = band.center().dx;
        feature.bounds = Rect::fromLTRB(x, band.top, x, band.bottom);
      } else {
        const double y = band.center().dy;
        feature.bounds = Rect::fromLTRB(band.left, y, band.right, y);
      }
      feature.state = status_ == FoldHingeStatus::fullyOpen ? DisplayFeature::State::postureFlat
                                                            : DisplayFeature::State::unknown;
    }
    features.push_back(feature);
  }
  return features;
}

std::string FoldReading::toString() const {
  std::string out = "FoldReading(";
  out += platform::enumValueName(status_);
  out += ", [";
  for (std::size_t i = 0; i < divisions_.size(); ++i) {
    if (i) out += ", ";
    out += divisions_[i].toString();
  }
  return out + "])";
}

std::ostream& operator<<(std::ostream& out, FoldHingeStatus status) {
  return out << platform::enumToString(status);
}
std::ostream& operator<<(std::ostream& out, const FoldDivision& division) { return out << division.toString(); }
std::ostream& operator<<(std::ostream& out, const FoldReading& reading) { return out << reading.toString(); }

}  // namespace tarvik::kit
