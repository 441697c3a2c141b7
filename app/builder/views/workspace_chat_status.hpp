#pragma once

#include "app/builder/views/a2ui_surface_renderer.hpp"
#include "engine/widgets/framework.hpp"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace tarvik {

/// The builder chat's own catalog, "im.tarvik.workspace_chat.v1", with its one component
/// "AppStatus". Built once.
const A2uiCatalog& workspaceChatCatalog();

/// The builder chat's progress and warnings, declared as one A2UI component and drawn by
/// the surface renderer: the three-step list while a request runs, a card otherwise.
class WorkspaceChatStatus final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string title{};
    std::string detail{};
    bool warning = false;
    bool progress = false;
    int step = 0;
    bool operator==(const Props& o) const {
      return title == o.title && detail == o.detail && warning == o.warning && progress == o.progress && step == o.step;
    }
  };
  explicit WorkspaceChatStatus(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  /// The two messages that describe `props`, in the order they are sent.
  static std::pair<nlohmann::ordered_json, nlohmann::ordered_json> messages(const Props& props);

  Props props;
};

}  // namespace tarvik
