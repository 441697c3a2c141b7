#pragma once

#include "app/preview_inspector/preview_inspect_controller.hpp"
#include "app/preview_inspector/preview_selection.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// The short word shown for an intent.
std::string_view labelOf(PreviewAnnotationIntent intent);
/// The name an intent's key ends in ("change", "question").
std::string_view nameOf(PreviewAnnotationIntent intent);

/// One line of monospace text with an ellipsis, in the surrounding style.
class PreviewMonoText final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string text{};
    double fontSize = 12;
    std::optional<engine::Color> color{};
  };
  explicit PreviewMonoText(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// Change or question, as a segmented pair of buttons.
class PreviewIntentSelector final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    PreviewAnnotationIntent intent = PreviewAnnotationIntent::change;
    std::function<void(PreviewAnnotationIntent)> onChanged{};
  };
  explicit PreviewIntentSelector(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The picked element's ancestors (the last four when there are more), each a chip that
/// moves the target to it, and the element outside the project's code when one was pressed.
class PreviewPathChips final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::vector<PreviewPathNode> path{};
    std::string selectedValueId{};
    std::function<void(const std::string&)> onSelect{};
    std::optional<std::string> outsideName{};
  };
  explicit PreviewPathChips(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The draft card of the element just picked: what it is, where its source is, its path,
/// and the request being written with its intent. Submitting (the add button, or
/// Command/Control+Enter) calls `onAdd` with the text as typed; blank text submits nothing.
class PreviewAnnotationCard final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    PreviewSelection draft{};
    std::vector<PreviewPathNode> draftPath{};
    std::function<void(const std::string&)> onChangeTarget{};
    std::function<void()> onCancel{};
    std::function<void(const std::string&, PreviewAnnotationIntent)> onAdd{};
    std::function<void(const PreviewSourceLocation&)> onOpenSource{};
  };
  explicit PreviewAnnotationCard(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
