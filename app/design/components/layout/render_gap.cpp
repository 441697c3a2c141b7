#include "app/design/components/layout/render_gap.hpp"

#include "engine/rendering/flex.hpp"
#include "platform/base/log.hpp"

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

namespace tarvik::kit {

namespace render_gap_detail {

std::string shortTypeName(const engine::RenderObject& object) {
  const char* mangled = typeid(object).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : mangled;
  if (const auto colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
  return name;
}

std::size_t childIndex(const engine::RenderObject& parent, const engine::RenderObject& child) {
  std::size_t index = 0, found = 0;
  parent.visitChildren([&](engine::RenderObject& c) {
    if (&c == &child) found = index;
    ++index;
  });
  return found;
}

/// "RenderGap (child 2) in RenderStack (child 0) in RenderPadding … in RenderView".
std::string placeInTree(const engine::RenderObject& object) {
  std::string out;
  for (const engine::RenderObject* node = &object; node; node = node->parent()) {
    if (!out.empty()) out += " in ";
    out += shortTypeName(*node);
    if (node->parent()) out += " (child " + std::to_string(childIndex(*node->parent(), *node)) + ")";
  }
  return out;
}

}  // namespace render_gap_detail

RenderGap::RenderGap(double mainAxisExtent, double crossAxisExtent, std::optional<engine::Axis> fallbackDirection)
    : mainAxisExtent_(mainAxisExtent), crossAxisExtent_(crossAxisExtent), fallbackDirection_(fallbackDirection) {}

void RenderGap::setMainAxisExtent(double value) {
  if (value == mainAxisExtent_) return;
  mainAxisExtent_ = value;
  markNeedsLayout();
}

void RenderGap::setCrossAxisExtent(double value) {
  if (value == crossAxisExtent_) return;
  crossAxisExtent_ = value;
  markNeedsLayout();
}

void RenderGap::setFallbackDirection(std::optional<engine::Axis> value) {
  if (value == fallbackDirection_) return;
  fallbackDirection_ = value;
  markNeedsLayout();
}

std::optional<engine::Axis> RenderGap::resolvedDirection() const {
  if (const auto* flex = dynamic_cast<const engine::RenderFlex*>(parent())) return flex->direction();
  return fallbackDirection_;
}

std::optional<engine::Size> RenderGap::sizeFor(const engine::BoxConstraints& constraints) const {
  const auto direction = resolvedDirection();
  if (!direction) return std::nullopt;
  const engine::Size size = *direction == engine::Axis::horizontal ? engine::Size{mainAxisExtent_, crossAxisExtent_}
                                                                    : engine::Size{crossAxisExtent_, mainAxisExtent_};
  return constraints.constrain(size);
}

void RenderGap::performLayout() {
  if (auto size = sizeFor(constraints())) {
    reportedMissingDirection_ = false;
    setSize(*size);
    return;
  }
  if (!reportedMissingDirection_) {
    reportedMissingDirection_ = true;
    platform::logError("tarvik.kit.layout",
                       "a gap must be placed directly inside a flex layout or be given a fallback direction; laid "
                       "out at zero size: " +
                           render_gap_detail::placeInTree(*this));
  }
  setSize(constraints().smallest());
}

engine::Size RenderGap::computeDryLayout(const engine::BoxConstraints& constraints) {
  return sizeFor(constraints).value_or(constraints.smallest());
}

double RenderGap::intrinsicExtent(engine::Axis axis) const {
  const auto direction = resolvedDirection();
  if (!direction) return 0;
  if (*direction == axis) return mainAxisExtent_;
  return std::isfinite(crossAxisExtent_) ? crossAxisExtent_ : 0;
}

double RenderGap::computeMinIntrinsicWidth(double) { return intrinsicExtent(engine::Axis::horizontal); }
double RenderGap::computeMaxIntrinsicWidth(double) { return intrinsicExtent(engine::Axis::horizontal); }
double RenderGap::computeMinIntrinsicHeight(double) { return intrinsicExtent(engine::Axis::vertical); }
double RenderGap::computeMaxIntrinsicHeight(double) { return intrinsicExtent(engine::Axis::vertical); }

}  // namespace tarvik::kit
