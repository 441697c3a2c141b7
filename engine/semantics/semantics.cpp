#include "engine/semantics/semantics.hpp"

namespace tarvik::engine {

const std::string& SemanticsNode::label() const {
  static const std::string empty;
  return properties.label ? *properties.label : empty;
}

void SemanticsNode::visit(const std::function<void(const SemanticsNode&)>& visitor) const {
  visitor(*this);
  for (const auto& c : children) c.visit(visitor);
}

}  // namespace tarvik::engine
