#pragma once

#include "engine/widgets/basic.hpp"

namespace tarvik {

class CustomerController;

/// Makes the session controller reachable from every view below the authentication gate.
/// A view that looks it up is rebuilt whenever the controller notifies.
class CustomerSessionScope final : public engine::InheritedNotifier<CustomerController> {
 public:
  using InheritedNotifier::InheritedNotifier;
  /// The controller of the nearest scope, registering `context` as a dependant; null
  /// outside the gate.
  static CustomerController* maybeOf(engine::BuildContext& context);
};

}  // namespace tarvik
