#pragma once

#include "app/main_window/renewal_app_detail.hpp"
#include "app/main_window/renewal_app_rename.hpp"
#include "app/main_window/renewal_shell.hpp"
#include "engine/widgets/framework.hpp"

namespace tarvik {

/// The page of the `apps` destination: the registered apps with a search by name, the way
/// to add or create one, and, while the window's detail path names a registered app, that
/// app's detail page instead. It owns nothing: it reads the window's inputs and page state
/// and calls back into the window for every action.
class RenewalAppsPage final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    RenewalShellPageArgs args;
    /// Shows a folder in the system file manager (the row menu's entry).
    RevealFolder revealFolder{};
    RenewalAppDetailViews detailViews{};
  };
  explicit RenewalAppsPage(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// From this page width the search field stands in the header.
inline constexpr double kRenewalAppsHeaderSearchWidth = 1000;

}  // namespace tarvik
