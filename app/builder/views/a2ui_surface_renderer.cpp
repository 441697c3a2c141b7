#include "app/builder/views/a2ui_surface_renderer.hpp"

#include "engine/widgets/basic.hpp"
#include "platform/base/log.hpp"

namespace tarvik {
namespace {

bool a2uiTypeMatches(const nlohmann::ordered_json& value, const std::string& type) {
  if (type == "string") return value.is_string();
  if (type == "boolean") return value.is_boolean();
  if (type == "integer") return value.is_number_integer();
  if (type == "number") return value.is_number();
  return true;
}

}  // namespace

bool A2uiComponentSpec::accepts(const nlohmann::ordered_json& props) const {
  if (!props.is_object()) return false;
  for (const auto& name : required) {
    if (!props.contains(name)) return false;
  }
  for (const auto& [name, type] : properties) {
    if (props.contains(name) && !a2uiTypeMatches(props[name], type)) return false;
  }
  return true;
}

const A2uiCatalog* A2uiSurfaceRenderer::catalog(const std::string& id) const {
  for (const auto& c : catalogs_) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

bool A2uiSurfaceRenderer::handle(const nlohmann::ordered_json& message) {
  if (!message.is_object() || message.value("version", "") != "v0.9") {
    platform::logWarning("tarvik.a2ui", "message of an unknown version");
    return false;
  }
  if (message.contains("createSurface")) {
    const auto& create = message["createSurface"];
    const auto id = create.value("surfaceId", "");
    const auto catalogId = create.value("catalogId", "");
    if (id.empty() || !catalog(catalogId)) {
      platform::logWarning("tarvik.a2ui", "createSurface without a surface or a known catalog");
      return false;
    }
    // A repeated create keeps the components already given.
    surfaces_[id].catalogId = catalogId;
  } else if (message.contains("updateComponents")) {
    const auto& update = message["updateComponents"];
    auto it = surfaces_.find(update.value("surfaceId", ""));
    if (it == surfaces_.end() || !update.contains("components") || !update["components"].is_array()) {
      platform::logWarning("tarvik.a2ui", "updateComponents for no surface");
      return false;
    }
    for (const auto& component : update["components"]) {
      if (component.is_object() && component.contains("id") && component["id"].is_string()) {
        it->second.components[component["id"].get<std::string>()] = component;
      }
    }
  } else {
    platform::logWarning("tarvik.a2ui", "message of an unknown kind");
    return false;
  }
  ++handled_;
  notifyListeners();
  return true;
}

engine::WidgetRef A2uiSurfaceRenderer::surface(const std::string& surfaceId) const {
  auto it = surfaces_.find(surfaceId);
  if (it == surfaces_.end()) return nullptr;
  auto root = it->second.components.find("root");
  if (root == it->second.components.end()) return nullptr;
  const auto* cat = catalog(it->second.catalogId);
  const auto& props = root->second;
  const auto name = props.value("component", "");
  auto spec = cat ? cat->components.find(name) : decltype(cat->components.end()){};
  if (!cat || spec == cat->components.end() || !spec->second.accepts(props)) {
    platform::logWarning("tarvik.a2ui", "component " + name + " fails its catalog's schema");
    return nullptr;
  }
  return spec->second.build(props);
}

engine::WidgetRef a2uiSurfaceView(A2uiSurfaceRenderer& renderer, std::string surfaceId) {
  return engine::ListenableBuilder({.listenable = &renderer,
                                    .builder = [&renderer, surfaceId](engine::BuildContext&, const engine::WidgetRef&) {
                                      auto drawn = renderer.surface(surfaceId);
                                      return drawn ? drawn : engine::WidgetRef(engine::SizedBox({}));
                                    }});
}

}  // namespace tarvik
