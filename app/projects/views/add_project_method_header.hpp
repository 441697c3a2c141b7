#pragma once

#include "engine/widgets/framework.hpp"

#include <string>

namespace tarvik {

/// The head of an add-project section's closing view: an icon, a title and one line.
class AddProjectMethodHeader final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    /// A Lucide icon name.
    std::string icon = "circle-check";
    std::string title{};
    std::string line{};
  };
  explicit AddProjectMethodHeader(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
