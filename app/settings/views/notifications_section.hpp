#pragma once

#include "engine/widgets/framework.hpp"

namespace tarvik {

class DesktopNotifications;

/// The "알림" section of the settings page: the five notification preferences as toggles,
/// the desktop's notification permission with the action that fits it, and the service's
/// error. It keeps no data: it shows the service's snapshot, permission, busy flag and
/// error, and changes preferences only through the service. Showing it (or handing it
/// another service) starts a refresh.
class NotificationSection final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Must outlive the section.
    DesktopNotifications* service = nullptr;
  };
  explicit NotificationSection(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
