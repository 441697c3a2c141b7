#include "app/settings/views/notifications_section.hpp"

#include "app/design/components/form/switch_field.hpp"
#include "app/settings/desktop_notifications.hpp"
#include "app/views/settings_page_frame.hpp"
#include "app/views/tarvik_alert.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_terminal_section.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/uncancellable.hpp"

#include <string>

namespace tarvik {

namespace notifications_section_detail {

using engine::WidgetList;
using engine::WidgetRef;

constexpr engine::Color kRule{0xFF31353C};

struct ToggleText {
  NotificationPreference preference;
  const char* title;
  const char* description;
};

constexpr ToggleText kAlertToggles[] = {
    {NotificationPreference::approval, "승인이 필요할 때", "에이전트가 파일을 바꾸려고 확인을 기다릴 때"},
    {NotificationPreference::failure, "작업이 실패했을 때", "에이전트 세션이 실패해 멈췄을 때"},
    {NotificationPreference::limit, "한도에 닿았을 때", "에이전트 · AI 사용 한도에 닿아 멈췄을 때"},
    {NotificationPreference::sound, "알림 소리", ""},
};
constexpr ToggleText kQuietHoursToggle{NotificationPreference::quietHours, "방해 금지 시간",
                                       "22:00 ~ 08:00에는 알림을 모아 두었다가 아침에 보내요"};

WidgetRef rule() { return engine::SizedBox({.height = 1, .child = engine::ColoredBox({.color = kRule})}); }

}  // namespace notifications_section_detail

class NotificationSectionState final : public engine::State<NotificationSection> {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "tarvik.settings.notifications");
    attach();
  }

  void didUpdateWidget(const NotificationSection& old) override {
    if (old.props.service != widget().props.service) attach();
  }

  void dispose() override {
    subscription_ = {};
    tasks_.reset();
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    using namespace notifications_section_detail;
    DesktopNotifications* service = widget().props.service;
    const std::optional<NotificationSnapshot> snapshot = service ? service->snapshot() : std::nullopt;
    const bool busy = service && service->busy();
    const std::optional<std::string> error = service ? service->error() : std::nullopt;
    const bool enabled = snapshot.has_value() && !busy;

    WidgetList children;
    if (!snapshot && !error) {
      children.push_back(engine::Text({.key = engine::ValueKey(std::string("tarvik.settings.notifications.loading")),
                                       .text = "알림 설정을 불러오는 중…",
                                       .style = views::tarvikSettingsText(14, engine::Color(0xFFB1B5BA))}));
    }
    WidgetList alerts;
    for (const ToggleText& t : kAlertToggles) {
      if (!alerts.empty()) alerts.push_back(rule());
      alerts.push_back(toggle(t, snapshot, enabled));
    }
    children.push_back(views::tarvikSettingsCard(engine::ValueKey(std::string("tarvik.settings.notifications.alerts")),
                                                 std::move(alerts), 14));
    children.push_back(views::tarvikSettingsCard(engine::ValueKey(std::string("tarvik.settings.notifications.quiet")),
                                                 {toggle(kQuietHoursToggle, snapshot, enabled)}));
    if (snapshot && service->permission() != NotificationPermission::authorized) {
      children.push_back(permissionNotice(service->permission(), enabled));
    }
    if (error) {
      std::function<void()> reload;
      if (!busy) reload = [this] { refresh(); };
      children.push_back(engine::Column(
          {.mainAxisSize = engine::MainAxisSize::min,
           .crossAxisAlignment = engine::CrossAxisAlignment::start,
           .spacing = 8,
           .children = {views::tarvikSettingsFailure(*error, engine::ValueKey(std::string("tarvik.settings.notifications.error")),
                                                     true),
                        views::TarvikButton({.key = engine::ValueKey(std::string("tarvik.settings.notifications.reload")),
                                             .label = "다시 불러오기",
                                             .onPressed = std::move(reload),
                                             .height = 32})}}));
    }
    return views::TarvikSettingsPageFrame(
        {.key = engine::ValueKey(std::string("tarvik.settings.notifications")),
         .heading = "알림",
         .subtitle = "사람이 꼭 봐야 하는 일만 컴퓨터 알림으로 보내요. 나머지는 앱 안 대시보드 「내가 확인할 것」에 모여요.",
         .children = std::move(children)});
  }

 private:
  void attach() {
    subscription_ = {};
    DesktopNotifications* service = widget().props.service;
    if (!service) return;
    subscription_ = service->addListener([this] {
      if (mounted()) setState();
    });
    refresh();
  }

  // The service runs its operations one at a time and keeps its busy state across them, so
  // each runs to its end even when the section goes.
  void refresh() {
    if (DesktopNotifications* service = widget().props.service) start(platform::runUncancellable(service->refresh()));
  }

  void requestPermission() {
    if (DesktopNotifications* service = widget().props.service) {
      start(platform::runUncancellable(service->requestPermission()));
    }
  }

  void setPreference(NotificationPreference preference, bool value) {
    DesktopNotifications* service = widget().props.service;
    if (!service) return;
    start([](DesktopNotifications& s, NotificationPreference p, bool v) -> awaitable<void> {
      co_await platform::runUncancellable(s.setPreference(p, v));
    }(*service, preference, value));
  }

  engine::WidgetRef toggle(const notifications_section_detail::ToggleText& t,
                           const std::optional<NotificationSnapshot>& snapshot, bool enabled) {
    const NotificationPreference preference = t.preference;
    return kit::SwitchField(
        {.key = engine::ValueKey("tarvik.settings.notifications." + std::string(platform::enumValueName(preference))),
         .label = t.title,
         .description = t.description,
         .value = snapshot && snapshot->preferences.value(preference),
         .onChanged = [this, preference](bool value) { setPreference(preference, value); },
         .enabled = enabled});
  }

  engine::WidgetRef permissionNotice(NotificationPermission permission, bool enabled) {
    std::string text;
    engine::WidgetRef action;
    switch (permission) {
      case NotificationPermission::denied:
        text = "OS 설정에서 Tarvik 알림을 허용한 뒤 다시 확인해 주세요.";
        action = views::TarvikButton({.key = engine::ValueKey(std::string("tarvik.settings.notifications.recheck")),
                                      .label = "다시 확인",
                                      .onPressed = enabled ? std::function<void()>([this] { refresh(); }) : nullptr,
                                      .height = 32});
        break;
      case NotificationPermission::notDetermined:
        text = "컴퓨터 알림을 받으려면 OS 알림 권한을 허용해 주세요.";
        action = views::TarvikButton({.key = engine::ValueKey(std::string("tarvik.settings.notifications.request")),
                                      .label = "컴퓨터 알림 허용",
                                      .onPressed = enabled ? std::function<void()>([this] { requestPermission(); }) : nullptr,
                                      .primary = true,
                                      .height = 32});
        break;
      case NotificationPermission::unsupported:
        text = "이 플랫폼에서는 컴퓨터 알림을 지원하지 않아요. 알림 설정은 저장할 수 있어요.";
        break;
      case NotificationPermission::authorized: break;
    }
    return views::TarvikAlert({.key = engine::ValueKey(std::string("tarvik.settings.notifications.permission")),
                               .title = std::move(text),
                               .tone = views::TarvikAlertTone::info,
                               .action = std::move(action)});
  }

  void start(awaitable<void> task) {
    if (tasks_) tasks_->spawn(std::move(task));
  }

  platform::Subscription subscription_;
  std::optional<platform::TaskSet> tasks_;
};

std::unique_ptr<engine::StateBase> NotificationSection::createState() const {
  return std::make_unique<NotificationSectionState>();
}

}  // namespace tarvik
