#pragma once

// One task opened in place of the main window's page: the terminal of an agent-team task
// or the review of an agent's proposed changes. The views that open a task and the window
// that shows it meet through one controller that a host makes visible below it.

#include "engine/foundation/change_notifier.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/weak_ptr.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvik {

/// One opened task.
struct RenewalTaskSelection {
  /// The window keys the task's view by it: opening another id builds a fresh view,
  /// reopening the same id keeps the view's state.
  std::string id{};
  std::function<engine::WidgetRef(engine::BuildContext&)> builder{};
  /// The title bar's breadcrumb while the task is open.
  std::string navigationLabel{};
};

/// The opened task, or none. Notifies on every `open` (also of the id already open) and
/// on a `close` that closed something.
class RenewalTaskController final : public engine::ChangeNotifier {
 public:
  static constexpr std::string_view kDefaultNavigationLabel = "에이전트 터미널";

  const std::optional<RenewalTaskSelection>& value() const { return value_; }
  bool isOpen() const { return value_.has_value(); }

  /// Replaces whatever was open.
  const RenewalTaskSelection& open(std::string id, std::function<engine::WidgetRef(engine::BuildContext&)> builder,
                                   std::string navigationLabel = std::string(kDefaultNavigationLabel));
  void close();
  /// `close` as a callback value; it does nothing once the controller is disposed or gone.
  std::function<void()> closer();

 private:
  std::optional<RenewalTaskSelection> value_{};
  platform::WeakPtrFactory<RenewalTaskController> weak_{this};
};

/// Makes one controller visible below it; views that look it up rebuild when it notifies.
class RenewalTaskScope final : public engine::InheritedNotifier<RenewalTaskController> {
 public:
  using InheritedNotifier::InheritedNotifier;
  /// The controller of the nearest scope above `context`, registering `context` as a
  /// dependant; null when there is none.
  static RenewalTaskController* maybeOf(engine::BuildContext& context);
  /// The same without registering a dependant, for callbacks outside a build.
  static RenewalTaskController* lookUp(const engine::BuildContext& context);
};

/// Owns one controller for its whole life and shows `child` inside its scope.
class RenewalTaskHost final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef child{};
  };
  explicit RenewalTaskHost(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
