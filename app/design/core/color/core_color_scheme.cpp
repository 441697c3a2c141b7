#include "app/design/core/color/core_color_scheme.hpp"

#include "app/design/core/color/core_color_scheme_slots.hpp"
#include "app/design/core/color/kuvo_semantic_mapping.hpp"
#include "app/design/core/color/scheme_resolution.hpp"

#include "platform/base/errors.hpp"
#include "platform/base/hash.hpp"

#include <array>

namespace tarvik {

namespace {

constexpr std::array kNeverEmpty{
    CoreColorToken::primary, CoreColorToken::secondary, CoreColorToken::error,
    CoreColorToken::success, CoreColorToken::warning,   CoreColorToken::info,
};

bool isNeverEmpty(CoreColorToken token) {
  for (const auto t : kNeverEmpty) {
    if (t == token) return true;
  }
  return false;
}

std::optional<CoreColor> tagged(CoreColorToken slot, const std::optional<CoreColor>& color) {
  if (!color || color->hasToken()) return color;
  return CoreColor(slot, color->opacity()).withValue(color->value());
}

template <class Combine>
CoreColorScheme zipSlots(const CoreColorScheme& a, const CoreColorScheme& b, Combine combine) {
  CoreColorScheme::SlotArray out;
  for (std::size_t i = 0; i < CoreColorScheme::slotCount; ++i) {
    out[i] = combine(a.slots()[i], b.slots()[i]);
  }
  return CoreColorScheme::fromSlots(out);
}

void appendColor(std::string& out, const std::optional<CoreColor>& color) {
  out += color ? color->toString() : "null";
}

}  // namespace

CoreColorScheme::CoreColorScheme(const Slots& slots)
    : CoreColorScheme(fromSlots(detail::slotArrayOf(slots))) {}

CoreColorScheme CoreColorScheme::fromSlots(const SlotArray& slots) {
  CoreColorScheme scheme;
  for (const auto token : CoreColorToken::all()) {
    const auto& color = slots[token.index()];
    if (!color && isNeverEmpty(token)) {
      throw platform::ArgumentError(std::string(token.name()), "must not be empty");
    }
    scheme.slots_[token.index()] = tagged(token, color);
  }
  return scheme;
}

bool CoreColorScheme::isReplaceable(CoreColorToken token) {
  return detail::changeMembers()[token.index()] != nullptr;
}

void CoreColorScheme::Changes::set(CoreColorToken token, CoreColor color) {
  const auto member = detail::changeMembers()[token.index()];
  if (member == nullptr) {
    throw platform::ArgumentError("token", "is not a slot that a copy can replace",
                                  std::string(token.name()));
  }
  this->*member = std::move(color);
}

CoreColorScheme CoreColorScheme::copyWith(const Changes& changes) const {
  SlotArray out = slots_;
  const auto& members = detail::changeMembers();
  for (std::size_t i = 0; i < slotCount; ++i) {
    if (members[i] != nullptr && changes.*members[i]) out[i] = changes.*members[i];
  }
  return fromSlots(out);
}

ResolvedColorScheme CoreColorScheme::resolved(CoreBrightness brightness) const {
  const CoreColorScheme& defaults = detail::houseScheme(brightness);
  SlotArray out;
  for (const auto token : CoreColorToken::all()) {
    const auto i = token.index();
    if (isNeverEmpty(token)) {
      out[i] = slots_[i];
    } else if (token != CoreColorToken::surfaceHighlight) {
      out[i] = slots_[i] ? slots_[i] : defaults.slots_[i];
    }
  }
  const auto highlight = CoreColorToken::surfaceHighlight.index();
  out[highlight] = slots_[highlight];
  if (!out[highlight]) {
    out[highlight] = deriveSurfaceHighlight(*out[CoreColorToken::surface.index()]);
  }
  return ResolvedColorScheme(fromSlots(out));
}

CoreColor CoreColorScheme::resolve(const CoreColor& color) const {
  if (color.isResolved()) return color;
  auto found = color.token()->select(*this);
  if (!found) {
    for (const auto fallback : color.fallbacks()) {
      found = fallback.select(*this);
      if (found) break;
    }
  }
  if (!found) return color;
  return color.withValue(found->value());
}

CoreColorScheme CoreColorScheme::lerp(const CoreColorScheme& a, const CoreColorScheme& b,
                                      double t) {
  return zipSlots(a, b,
                  [t](const std::optional<CoreColor>& x,
                      const std::optional<CoreColor>& y) -> std::optional<CoreColor> {
                    if (!x) return y;
                    if (!y) return x;
                    return CoreColor::lerp(*x, *y, t);
                  });
}

CoreColorScheme CoreColorScheme::resolveTokensAgainst(const ResolvedColorScheme& reference) const {
  return zipSlots(*this, *this,
                  [&reference](const std::optional<CoreColor>& x,
                               const std::optional<CoreColor>&) -> std::optional<CoreColor> {
                    if (!x) return x;
                    return reference.resolve(*x);
                  });
}

CoreColorScheme CoreColorScheme::raiseByDelta(const CoreColorScheme& base,
                                              const CoreColorScheme& standard,
                                              const CoreColorScheme& raised) {
  SlotArray out;
  for (std::size_t i = 0; i < slotCount; ++i) {
    out[i] = standard.slots_[i] == raised.slots_[i] ? base.slots_[i] : raised.slots_[i];
  }
  return fromSlots(out);
}

std::vector<std::pair<std::string, std::string>> CoreColorScheme::toMap() const {
  std::vector<std::pair<std::string, std::string>> map;
  map.reserve(slotCount);
  for (const auto token : detail::namedMapTokens()) {
    const auto& color = slots_[token.index()];
    // The six never-empty slots always hold a colour.
    if (color) map.emplace_back(std::string(token.name()), color->toHex());
  }
  for (auto i = CoreColorToken::categoryRed.index(); i < slotCount; ++i) {
    const auto token = CoreColorToken::fromIndex(i);
    if (const auto color = token.select(*this)) {
      map.emplace_back(std::string(token.name()), color->toHex());
    }
  }
  return map;
}

std::string CoreColorScheme::toString() const {
  std::string out = "CoreColorScheme(primary: ";
  appendColor(out, primary());
  out += ", secondary: ";
  appendColor(out, secondary());
  out += ", surface: ";
  appendColor(out, surface());
  out += ", onSurface: ";
  appendColor(out, onSurface());
  out += ", error: ";
  appendColor(out, error());
  out += ")";
  return out;
}

bool operator==(const CoreColorScheme& a, const CoreColorScheme& b) {
  return &a == &b || a.slots_ == b.slots_;
}

std::size_t CoreColorScheme::hash() const {
  std::size_t seed = slotCount;
  for (const auto& slot : slots_) seed = platform::hashOf(seed, slot);
  return seed;
}

}  // namespace tarvik
