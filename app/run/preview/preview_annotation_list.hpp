#pragma once

#include "app/preview_inspector/preview_inspect_controller.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// The notice's text for an active mode; none for the modes without a strip.
std::optional<std::string> previewInspectNoticeText(const PreviewInspectMode& mode, bool hasDraft, int annotationCount,
                                                    int sentCount);

/// The strip above the device frame that says what to do next while picking is on, or
/// offers to turn it on again after the app restarted.
class PreviewInspectNotice final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    PreviewInspectMode mode{};
    bool hasDraft = false;
    int annotationCount = 0;
    int sentCount = 0;
    std::function<void()> onDisable{};
    std::function<void()> onEnable{};
  };
  explicit PreviewInspectNotice(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The collected requests with remove, clear, re-check, send and copy. While any request
/// may point at a moved element it must be re-checked before it can be sent or copied.
class PreviewAnnotationList final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::vector<PreviewAnnotation> annotations{};
    std::optional<int> hovered{};
    std::function<void(std::optional<int>)> onHover{};
    std::function<void(int)> onRemove{};
    std::function<void()> onClear{};
    std::function<void()> onSend{};
    std::function<void()> onCopy{};
    std::function<void()> onRecheck{};
  };
  explicit PreviewAnnotationList(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
