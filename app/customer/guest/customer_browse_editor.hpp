#pragma once

#include "engine/widgets/framework.hpp"

#include <functional>
#include <memory>
#include <string>

namespace tarvik {

/// The editor page of a guest who looks around without an account: the customer editor's
/// layout with the four example apps in place of the guest's own. The chosen example runs
/// as `CustomerExamplePreview` inside a phone, tablet or desktop frame; the composer and the
/// history's revert buttons change nothing and only lead to sign-up. Nothing reaches the
/// cloud service.
///
/// By width: from 600 the app bar shows the "미리보기 중" badge; from 1000 the app bar is one
/// line; from 850 the conversation column, the stage and (from 1100) the history stand
/// side by side, below 850 they are stacked in one scroll area. The tour keeps its state
/// across these changes and a change of device; another example starts it again.
///
/// Keys: "browse.appbar", "browse.device-switch." and the device's index, "browse.sign-up",
/// "browse.conversation", "browse.notice.sign-up", "browse.example." and the example's
/// index, "browse.composer", "browse.stage", "browse.device", "browse.history",
/// "browse.history.restore." and the entry's index (1 and 2).
class CustomerBrowseEditor final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Leaves guest mode for the sign-in screen.
    std::function<void()> onSignUp{};
    /// Told the breadcrumb name of each example the guest picks.
    std::function<void(std::string)> onExampleChosen{};
  };
  explicit CustomerBrowseEditor(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;

  static constexpr double kBadgeFrom = 600;
  static constexpr double kOneLineAppBarFrom = 1000;
  static constexpr double kSideBySideFrom = 850;
  static constexpr double kHistoryBesideFrom = 1100;
  static constexpr double kConversationWidth = 400;
  static constexpr double kHistoryWidth = 280;
  static constexpr double kStackedConversationHeight = 420;
  static constexpr double kStackedStageHeight = 600;
};

}  // namespace tarvik
