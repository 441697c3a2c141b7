#pragma once

#include "engine/widgets/framework.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tarvik::engine {
class Svg;
}

namespace tarvik {

/// The SVG text of a customer picture by its asset path
/// ("packages/customer_app/assets/…"), or none for a path the program does not draw.
std::optional<std::string_view> customerArtwork(std::string_view path);
/// The same picture parsed, once per path; none for a path without artwork.
const engine::Svg* customerPicture(std::string_view path);

/// The product's logo, 38.512 by 23.069 centred in a 44 by 44 box, labelled "Tarvik".
class CustomerLogo final : public engine::StatelessWidget {
 public:
  static constexpr std::string_view kPath = "packages/customer_app/assets/logo.svg";
  CustomerLogo() = default;
  engine::WidgetRef build(engine::BuildContext& context) const override;
};

/// The picture "packages/customer_app/assets/workspace-<name>.svg", `width` by `height`,
/// each `size` when not given, hidden from assistive technology. A name without artwork
/// keeps its box empty.
class CustomerWorkspaceIcon final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string name{};
    double size = 16;
    std::optional<double> width{};
    std::optional<double> height{};
  };
  explicit CustomerWorkspaceIcon(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
