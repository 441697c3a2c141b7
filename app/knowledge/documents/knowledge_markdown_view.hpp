#pragma once

#include "engine/widgets/framework.hpp"

#include <string>

namespace tarvik {

/// The body of a knowledge document rendered from GitHub-flavoured markdown: headings,
/// paragraphs, lists with task boxes, code, quotes and rules, all selectable. Tables are
/// drawn with the kit's table: rule tables (a "규칙" column) get fixed widths for their
/// "ID", "강제" and "확신도" columns, and confidence cells show a coloured badge. Cell
/// content is plain text; links are not followed and images are never loaded (their
/// alternative text, else their address, is shown). Shrink-wraps its content.
class KnowledgeMarkdownView final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string markdown{};
  };
  explicit KnowledgeMarkdownView(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
