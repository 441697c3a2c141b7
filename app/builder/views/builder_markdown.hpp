#pragma once

#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <string>

namespace tarvik {

/// The builder chat's reply style.
engine::TextStyle builderReplyStyle();

/// Draws an AI reply written in markdown: headings, paragraphs with bold, italic,
/// struck-through and inline code, nested lists, quotes, code blocks, rules and tables as
/// plain rows. Links and images show their text only. The whole reply selects as one text.
class BuilderMarkdown final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string markdown{};
    engine::TextStyle baseStyle = builderReplyStyle();
  };
  explicit BuilderMarkdown(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
