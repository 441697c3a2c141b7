#pragma once

#include "app/builder/builder_request.hpp"
#include "app/builder/workspace_chat.hpp"
#include "engine/widgets/framework.hpp"

#include <memory>
#include <string>

namespace tarvik {

/// The builder chat of one session: its turns with replies, feedback and change cards,
/// the progress of the request in flight, the last error with a retry, the pending screen
/// feedback and the composer. Every decision is the controller's; the view reads its
/// state and calls its operations.
class WorkspaceChatView final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    WorkspaceChatController* controller = nullptr;
    std::string projectPath{};
    CanApply canApply{};
  };
  explicit WorkspaceChatView(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
