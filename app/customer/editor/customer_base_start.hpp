#pragma once

#include "app/cloud/workspace/customer_workspace_pages.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>

namespace tarvik {

class CustomerController;

/// The home page of an account without apps, and the page for starting another one: the
/// base store and booking app on a phone, what it holds, the three steps from opening it
/// to sharing it, and the one action "이 앱으로 시작". A failed start shows the session
/// controller's message above the card. The page keeps no state of its own.
class CustomerBaseStart final : public engine::StatelessWidget {
 public:
  /// From this inner width the card sets the phone beside the description.
  static constexpr double kCardSideBySideFrom = 620;
  /// From this page width the three steps stand in one row.
  static constexpr double kStepsInRowFrom = 700;

  struct Props {
    engine::Key key{};
    CustomerController* controller = nullptr;
    /// None disables the start button.
    std::function<void()> onStart{};
    CustomerPreviewBuilder previewBuilder{};
  };
  explicit CustomerBaseStart(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The customer workspace's base app start page.
CustomerWorkspacePages::Builder<CustomerBaseStartArgs> customerBaseStartPage();

}  // namespace tarvik
