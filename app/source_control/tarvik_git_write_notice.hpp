#pragma once

#include "platform/async/awaitable.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <string>

namespace tarvik {

class GitWorkspaceController;

/// The floating notice of the controller's last write: a toast with the outcome and its
/// follow-up actions (push after a commit, the repository's web page after a push, check
/// again or push again after a failure, and copying a command to the clipboard). Shows
/// nothing while the controller holds no notice.
class TarvikGitWriteNotice final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    GitWorkspaceController* controller = nullptr;
    /// Opens a web address in the browser; throws when it cannot. Without one the
    /// "view on GitHub" action fails.
    std::function<awaitable<void>(std::string)> openUri{};
  };
  explicit TarvikGitWriteNotice(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
