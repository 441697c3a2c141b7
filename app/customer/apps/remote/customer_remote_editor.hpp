#pragma once

#include "app/cloud/workspace/customer_workspace_pages.hpp"
#include "app/customer/controllers/customer_remote_controller.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace tarvik {

/// The editor of one full-stack app: a header with the app's commands over the
/// conversation column and the stage, side by side from 850 wide and stacked below that.
/// It owns the composer's text and focus and the stage's device; key it by the app so
/// another app starts fresh.
class CustomerRemoteEditor final : public engine::StatefulWidget {
 public:
  static constexpr double kSideBySideWidth = 850;
  static constexpr double kConversationWidth = 400;

  struct Props {
    engine::Key key{};
    CustomerRemoteController* controller = nullptr;
    std::function<void(CustomerRemoteCommand)> onCommand{};
    std::function<void()> onLeave{};
    CustomerPreviewBuilder previewBuilder{};
  };
  explicit CustomerRemoteEditor(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// The turns of a conversation, newest at the bottom, followed by `trailing`. It starts
/// scrolled to its end and stays there while new content arrives, unless the user
/// scrolled away.
class CustomerRemoteThread final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    std::vector<CustomerRemoteTurn> turns{};
    /// None: running turns offer no stop.
    std::function<void()> onStop{};
    bool stopping = false;
    engine::WidgetList trailing{};
  };
  explicit CustomerRemoteThread(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// A centred panel for a notice: a spinner while it describes a wait, its title and body,
/// and the actions given.
class CustomerRemoteStatus final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    CustomerRemoteNotice notice{};
    /// Offered only when the notice offers a restart.
    std::function<void()> onRestart{};
    std::function<void()> onRetry{};
    std::function<void()> onBack{};
    /// Disables the restart and the retry.
    bool busy = false;
  };
  explicit CustomerRemoteStatus(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
