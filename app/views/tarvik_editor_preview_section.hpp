#pragma once

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik::views {

/// The "편집기 · 미리보기" page of the settings screen: when edits reach the live preview
/// and how the preview and editor react. Stateless: the host reads and writes the
/// preferences and rebuilds it.
class TarvikEditorPreviewSection final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Edits reach the preview on save (true) or when the user asks (false).
    bool reflectOnSave = true;
    std::function<void(bool)> onReflectOnSaveChanged{};
    bool keepLastGood = true;
    /// None: the switch is disabled and says it is unavailable in this run.
    std::function<void(bool)> onKeepLastGoodChanged{};
    bool showAgentFiles = true;
    std::function<void(bool)> onShowAgentFilesChanged{};
    /// The preferences are loaded and no save is running.
    bool enabled = true;
    /// The line under the timing choice.
    std::string hint = "Linux 에서는 아래 실행 탭에서 r 을 눌러 반영해요.";
    std::optional<std::string> error{};
  };
  explicit TarvikEditorPreviewSection(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;

  static constexpr const char* kUnavailable = "이 실행에서는 사용할 수 없어요";
  Props props;
};

}  // namespace tarvik::views
