#include "app/design/core/quality/core_quality_ladder.hpp"

#include "platform/base/hash.hpp"

namespace tarvik {

std::string CoreQualityStep::toString() const {
  std::string text = "CoreQualityStep(" + platform::enumToString(tier) + ", drops: {";
  bool first = true;
  for (const auto effect : drops) {
    if (!first) text += ", ";
    text += platform::enumToString(effect);
    first = false;
  }
  return text + "})";
}

const CoreQualityLadder& CoreQualityLadder::kit() {
  static const CoreQualityLadder ladder({
      {CoreQualityTier::full, {}},
      {CoreQualityTier::noRefraction, {CoreQualityEffect::refraction}},
      {CoreQualityTier::solid, {CoreQualityEffect::backdropPass}},
  });
  return ladder;
}

std::vector<CoreQualityTier> CoreQualityLadder::tiers() const {
  std::vector<CoreQualityTier> out;
  for (const auto& step : steps_) out.push_back(step.tier);
  return out;
}

std::set<CoreQualityEffect> CoreQualityLadder::withheldAt(CoreQualityTier tier) const {
  std::set<CoreQualityEffect> withheld;
  for (const auto& step : steps_) {
    withheld.insert(step.drops.begin(), step.drops.end());
    if (step.tier == tier) break;
  }
  return withheld;
}

bool CoreQualityLadder::withholds(CoreQualityEffect effect, CoreQualityTier tier) const {
  return withheldAt(tier).contains(effect);
}

std::optional<CoreSurfaceToken> CoreQualityLadder::settle(
    const std::optional<CoreSurfaceToken>& token, CoreQualityTier tier) const {
  if (!token || !token->usesTransparency()) return token;
  if (withholds(CoreQualityEffect::backdropPass, tier)) return token->withoutTransparency();
  return token;
}

std::optional<CoreSurfaceRefraction> CoreQualityLadder::settleRefraction(
    const std::optional<CoreSurfaceRefraction>& refraction, CoreQualityTier tier) const {
  if (withholds(CoreQualityEffect::refraction, tier)) return std::nullopt;
  return refraction;
}

std::string CoreQualityLadder::toString() const {
  std::string text = "CoreQualityLadder([";
  bool first = true;
  for (const auto& step : steps_) {
    if (!first) text += ", ";
    text += platform::enumToString(step.tier);
    first = false;
  }
  return text + "])";
}

}  // namespace tarvik

std::size_t std::hash<tarvik::CoreQualityStep>::operator()(const tarvik::CoreQualityStep& v) const {
  // Order-independent over the set, as equality is.
  std::size_t drops = 0;
  for (const auto effect : v.drops) drops ^= tarvik::platform::hashOf(effect);
  return tarvik::platform::hashOf(v.tier, drops);
}

std::size_t std::hash<tarvik::CoreQualityLadder>::operator()(
    const tarvik::CoreQualityLadder& v) const {
  return tarvik::platform::hashOf(v.steps());
}
