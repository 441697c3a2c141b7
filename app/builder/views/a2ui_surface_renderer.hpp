#pragma once

#include "engine/foundation/change_notifier.hpp"
#include "engine/widgets/framework.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// One component a catalog offers: the JSON types of its properties and how to draw it.
struct A2uiComponentSpec {
  /// Property name to JSON type ("string", "boolean", "integer", "number").
  std::map<std::string, std::string> properties;
  std::vector<std::string> required;
  std::function<engine::WidgetRef(const nlohmann::ordered_json&)> build;

  /// Whether `props` holds every required property and each known one has its type.
  bool accepts(const nlohmann::ordered_json& props) const;
};

struct A2uiCatalog {
  std::string id;
  std::map<std::string, A2uiComponentSpec> components;
};

/// A small generative-UI surface renderer for the v0.9 message format: it takes
/// "createSurface" and "updateComponents" messages, keeps one surface per id and draws
/// the surface's "root" component through its catalog. A component that its catalog does
/// not know, or whose properties fail the catalog's schema, draws nothing and is logged.
class A2uiSurfaceRenderer final : public engine::ChangeNotifier {
 public:
  explicit A2uiSurfaceRenderer(std::vector<A2uiCatalog> catalogs) : catalogs_(std::move(catalogs)) {}

  /// False (and logged) for a message of another version or form.
  bool handle(const nlohmann::ordered_json& message);
  /// The drawing of a surface's root; none while nothing valid is there.
  engine::WidgetRef surface(const std::string& surfaceId) const;
  /// The messages handled so far.
  int handled() const { return handled_; }

 private:
  struct Surface {
    std::string catalogId;
    std::map<std::string, nlohmann::ordered_json> components;
  };
  const A2uiCatalog* catalog(const std::string& id) const;

  std::vector<A2uiCatalog> catalogs_;
  std::map<std::string, Surface> surfaces_;
  int handled_ = 0;
};

/// The view of a surface that rebuilds when the renderer changes.
engine::WidgetRef a2uiSurfaceView(A2uiSurfaceRenderer& renderer, std::string surfaceId);

}  // namespace tarvik
