#include "app/design/core/color/core_color_token.hpp"

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/color/core_color_scheme.hpp"
#include "app/design/core/color/scheme_resolution.hpp"

#include <array>
#include <utility>

namespace tarvik {

namespace {

template <std::size_t... I>
constexpr std::array<CoreColorToken, sizeof...(I)> makeAll(std::index_sequence<I...>) {
  return {CoreColorToken::fromIndex(I)...};
}

constexpr auto kAll = makeAll(std::make_index_sequence<CoreColorToken::count>());

}  // namespace

std::span<const CoreColorToken, CoreColorToken::count> CoreColorToken::all() { return kAll; }

std::optional<CoreColor> CoreColorToken::select(const CoreColorScheme& scheme) const {
  const auto& stored = scheme.slot(*this);
  if (stored || *this != surfaceHighlight) return stored;
  const auto& surface = scheme.surface();
  if (!surface || !surface->isResolved()) return std::nullopt;
  return deriveSurfaceHighlight(*surface);
}

std::string CoreColorToken::toString() const {
  return "CoreColorToken(" + std::string(name()) + ")";
}

}  // namespace tarvik
