#pragma once

#include "app/design/core/styles/core_item_records.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <string>
#include <vector>

namespace tarvik {

class UnconfiguredCustomerService;

namespace platform {
class PreferencesStore;
}  // namespace platform

/// The application's menu. This desktop has no global menu bar, so the menu is drawn in the
/// window: one menu whose title (key "tarvik.app-menu") sits in the free corner at the top
/// left of `child`, which is otherwise shown unchanged. `entries` come first; the last
/// entry, "업데이트 확인" (present when `showUpdates` is given), opens the update dialog.
/// `onOpening` is told of a press on the title, before the menu opens.
class NativeAppMenu final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string title = "Tarvik";
    std::vector<CoreMenuItem<engine::WidgetRef>> entries{};
    std::function<void(engine::BuildContext&)> showUpdates{};
    std::function<void()> onOpening{};
    engine::WidgetRef child{};
  };
  explicit NativeAppMenu(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The customer workspace's application menu. For a signed-in customer who is not
/// browsing it is titled "작업 공간" and lists the team workspaces of the account, the open
/// one marked "사용 중"; choosing one switches to it, "받은 초대" opens the invitation inbox
/// (the list is read again after an accept), and the list is read again whenever the menu
/// is opened. Otherwise it holds only the update entry. It reads the session controller
/// from the session scope above it.
class CustomerNativeAppMenu final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// The cloud client, or none without a cloud service; not owned.
    UnconfiguredCustomerService* service = nullptr;
    /// The client's API base address: with the user, it names the workspace list's cache.
    std::string apiBase{};
    /// Holds the workspace list's cache; none: no workspace menu. Not owned.
    platform::PreferencesStore* preferences = nullptr;
    std::function<void(engine::BuildContext&)> showUpdates{};
    engine::WidgetRef child{};
  };
  explicit CustomerNativeAppMenu(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
