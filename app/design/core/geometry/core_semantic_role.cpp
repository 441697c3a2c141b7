#include "app/design/core/geometry/core_semantic_role.hpp"

namespace tarvik {

CoreSemanticRoleSupport supportOf(CoreSemanticRole role) {
  // Roles are declared grouped by level: 23 mapped, 13 flagged, 6 absent, then deferred.
  const auto index = static_cast<int>(role);
  if (index < 23) return CoreSemanticRoleSupport::mapped;
  if (index < 36) return CoreSemanticRoleSupport::flagged;
  if (index < 42) return CoreSemanticRoleSupport::absent;
  return CoreSemanticRoleSupport::deferred;
}

}  // namespace tarvik
