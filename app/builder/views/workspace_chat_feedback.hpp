#pragma once

#include "app/builder/screen_feedback.hpp"
#include "app/builder/workspace_chat.hpp"
#include "engine/widgets/framework.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace tarvik {

/// Byte counts as the tray shows them: kilobytes with one decimal, at least 0.1 ("1.5KB").
std::string workspaceChatKb(std::size_t bytes);
/// "약 " and the kilobytes.
std::string workspaceChatSizeLabel(std::size_t bytes);
/// A source location for a chip: the file name and line ("home.dart:42").
std::string workspaceChatShortSource(const std::string& source);

/// `child`'s text in D2Coding, with Geist Mono and Pretendard behind it.
engine::WidgetRef workspaceChatMono(engine::WidgetRef child);
/// Selectable monospace text at 12 with a 1.5 line height.
engine::WidgetRef workspaceChatMonoText(std::string text);

/// The tag line of one picked element: number, intent, kind and its quoted text.
class WorkspaceChatFeedbackTags final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    WorkspaceChatFeedbackItem item{};
  };
  explicit WorkspaceChatFeedbackTags(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The screen feedback waiting to be sent: what the AI will receive, its size, the picked
/// elements (each removable), copying the full text and the screen-information option.
class WorkspaceChatFeedbackTray final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    PendingScreenFeedback feedback;
    std::function<void(bool)> onIncludeContext{};
    std::function<void(int)> onRemove{};
    std::function<void()> onClear{};
  };
  explicit WorkspaceChatFeedbackTray(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// The feedback that went with a sent turn, with its full message on request.
class WorkspaceChatFeedbackCard final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    WorkspaceChatFeedback feedback{};
  };
  explicit WorkspaceChatFeedbackCard(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
