#pragma once

#include "engine/widgets/framework.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace tarvik {

class CustomerRemoteController;

/// Whether `name` may name a full-stack app: 1 to 60 UTF-16 code units once white space
/// is trimmed from both ends. The controller's `create` holds names to the same rule.
bool customerRemoteNameValid(std::string_view name);

/// The page on which the user names a new full-stack app and then watches it being
/// built: the name form while no creation is under way, the three steps while one is.
/// Leaving the page does not stop a creation; the controller keeps following it.
/// The name field starts with `initialName` and keeps what the user types across rebuilds.
class CustomerRemoteCreate final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Must outlive the view.
    CustomerRemoteController* controller = nullptr;
    /// Back to the list of the user's apps.
    std::function<void()> onBack{};
    std::string initialName{};
  };
  explicit CustomerRemoteCreate(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
