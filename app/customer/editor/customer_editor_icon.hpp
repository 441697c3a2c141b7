#pragma once

#include "engine/widgets/framework.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

/// The SVG text of an editor glyph by name ("editor-zap", "code-folder", …), or none for
/// a name the editor does not draw.
std::optional<std::string_view> customerEditorArtwork(std::string_view name);

/// An editor glyph `size` across, hidden from assistive technology. A name without
/// artwork keeps its box empty.
class CustomerEditorIcon final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string name{};
    double size = 16;
  };
  explicit CustomerEditorIcon(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
