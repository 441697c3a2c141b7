#pragma once

#include "platform/async/clock.hpp"

#include "engine/widgets/framework.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

class CustomerController;
struct CustomerProject;

/// "닫힘" without a link, "만료됨" once its expiry time is reached (or without one), else
/// "열림 · " and the days left: whole seconds left divided by a day, rounded up.
std::string customerShareStatus(const CustomerProject& project, platform::WallTime now);

/// The current app's link while sharing is allowed and it has not expired at `now`.
std::optional<std::string> customerActiveShareLink(const CustomerController& controller, platform::WallTime now);

/// The share page of the current app: first the publishing overview
/// (`CustomerPublishing`), whose preview-link card opens the link page. The link page asks
/// the service for a link, renews and closes it, copies it (plainly or with a hint for
/// sending it through KakaoTalk) and shows it as a QR code. An https link shows without
/// its scheme; the clipboard and the QR code always get it whole.
///
/// It rebuilds on every change of the controller and, once a second on the clock of the
/// view tree, when the link's status text changes, so an expiry shows within a second.
/// The link page is remembered for one app: another app shows its overview.
///
/// Keys: "share.back", "share.link-panel", "share.status", "share.link", "share.copy",
/// "share.kakao", "share.create", "share.close", "share.progress", "share.qr-panel",
/// "share.qr-placeholder", "share.apps", "share.message", "share.pro-soon".
class CustomerShare final : public engine::StatefulWidget {
 public:
  static constexpr double kSideBySideFrom = 900;
  static constexpr double kQrPanelWidth = 300;

  struct Props {
    engine::Key key{};
    /// Not owned; outlives the page.
    CustomerController* controller = nullptr;
  };
  explicit CustomerShare(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// A dialog that leads to the share page to send the preview to a phone: "닫기" closes
/// it; "공유 링크 확인" closes it and shows the share page. Keys "share.phone-dialog",
/// "share.phone-dialog.close", "share.phone-dialog.share".
void showCustomerPhoneDialog(engine::BuildContext& context, CustomerController& controller);

}  // namespace tarvik
