#pragma once

// The glyphs of the apps page and the knowledge page.

#include "engine/widgets/framework.hpp"

#include <string>

namespace tarvik {

/// A glyph by name ("project-menu", "project-edit", "project-share", "project-plus",
/// "browse-preview-dot", "revision-dot", "document", "x", "globe"), `size` across and hidden
/// from assistive technology; an unknown name keeps its box empty.
class CustomerProjectsIcon final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string name{};
    double size = 16;
  };
  explicit CustomerProjectsIcon(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
