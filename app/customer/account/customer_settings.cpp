#include "app/customer/account/customer_settings.hpp"

#include "app/cloud/customer_controller.hpp"
#include "app/cloud/customer_records.hpp"
#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/workspace/customer_account_dialog.hpp"
#include "app/cloud/workspace/customer_field.hpp"
#include "app/cloud/workspace/customer_notice.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/customer/account/customer_file_dialogs.hpp"
#include "app/design/components/display/avatar.hpp"
#include "app/design/components/form/switch_field.hpp"
#include "app/design/components/menu/menu_item.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include "engine/editing/text_boundaries.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"

#include <chrono>
#include <memory>
#include <stdexcept>

namespace tarvik {

namespace {

constexpr engine::Color kSettingsSaved{0xFF3DD68C};
constexpr engine::Color kSettingsSubtle{0xFFB1B5BA};
constexpr engine::Color kSettingsDivider{0xFF2E3238};
constexpr double kSettingsSideWidth = 220;

engine::Key settingsKey(std::string name) { return engine::ValueKey(std::move(name)); }

std::string settingsTrimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

const char* const kSettingsTabs[] = {"계정", "알림", "데이터 · 내보내기"};

class CustomerSettingsState final : public engine::State<CustomerSettings> {
 public:
  void initState() override { tasks_.emplace(widget().props.executor, "customer.settings"); }

  void dispose() override {
    weak_.invalidate();
    tasks_.reset();
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    CustomerController& c = *widget().props.controller;
    const CustomerSnapshot* snapshot = c.snapshot();
    if (!snapshot) return engine::SizedBox({});
    const CustomerAccount& account = snapshot->account;
    if (!name_) name_.emplace(account.displayName);
    if (!business_) business_.emplace(account.businessName);
    if (!notifications_) notifications_ = account.notificationsEnabled;
    (void)context;
    return engine::LayoutBuilder({.builder = [weak = weak_.weak()](engine::BuildContext&,
                                                                    const engine::BoxConstraints& constraints) {
      if (!weak) return engine::WidgetRef(engine::SizedBox({}));
      return weak->layout(constraints.maxWidth >= CustomerSettings::kWideFrom);
    }});
  }

 private:
  engine::WidgetRef layout(bool wide) {
    engine::WidgetList tabs;
    for (int i = 0; i < 3; ++i) {
      tabs.push_back(kit::MenuItem({.key = settingsKey("customer.settings.tab." + std::to_string(i)),
                                    .label = customerText(kSettingsTabs[i]),
                                    .size = CoreMenuItemSize::sm,
                                    .tone = CoreMenuItemTone::neutral,
                                    .selected = tab_ == i,
                                    .onPressed = [weak = weak_.weak(), i] {
                                      if (weak) weak->chooseTab(i);
                                    }}));
    }
    auto title = customerText("설정", {.height = 1.3, .size = 20, .weight = engine::FontWeight::w700});
    const double side = wide ? 44 : 20;
    engine::WidgetRef content = engine::SingleChildScrollView(
        {.child = engine::Padding({.padding = engine::EdgeInsets::fromLTRB(side, 32, side, 32), .child = body()})});
    if (!wide) {
      engine::WidgetList row;
      for (auto& t : tabs) row.push_back(engine::IntrinsicWidth({.child = t}));
      return engine::Column(
          {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
           .children = {engine::Padding({.padding = engine::EdgeInsets::fromLTRB(20, 20, 20, 0),
                                         .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                                  .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                                  .spacing = 12,
                                                                  .children = {title, engine::Wrap({.spacing = 8,
                                                                                                    .runSpacing = 8,
                                                                                                    .children = row})}})}),
                        engine::Expanded({.child = content})}});
    }
    engine::WidgetList sideChildren{engine::Padding({.padding = engine::EdgeInsets::fromLTRB(8, 0, 8, 12), .child = title})};
    for (auto& t : tabs) sideChildren.push_back(t);
    return engine::Row(
        {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
         .children = {engine::Container({.key = settingsKey("customer.settings.side"),
                                         .width = kSettingsSideWidth,
                                         .padding = engine::EdgeInsets::fromLTRB(12, 32, 12, 32),
                                         .decoration = engine::BoxDecoration{.border = engine::Border{
                                                                                 .right = {kSettingsDivider, 1}}},
                                         .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                  .spacing = 4,
                                                                  .children = std::move(sideChildren)})}),
                      engine::Expanded({.child = content})}});
  }

  engine::WidgetRef body() {
    engine::WidgetList children{
        customerText(kSettingsTabs[tab_], {.height = 1.3, .size = 28, .weight = engine::FontWeight::w700})};
    if (message_) {
      children.push_back(engine::KeyedSubtree(
          {.key = settingsKey("customer.settings.message"), .child = customerText(*message_, {.color = kSettingsSaved})}));
    }
    if (tab_ == 0) {
      for (auto& panel : accountPanels()) children.push_back(std::move(panel));
    } else if (tab_ == 1) {
      children.push_back(notificationsPanel());
    } else {
      children.push_back(exportPanel());
    }
    return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                           .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                           .spacing = 18,
                           .children = std::move(children)});
  }

  CustomerController& controller() const { return *widget().props.controller; }
  const CustomerAccount& account() const { return controller().snapshot()->account; }
  bool busy() const { return controller().busy(); }

  template <class F>
  std::function<void()> unlessBusy(F action) {
    if (busy()) return {};
    return [weak = weak_.weak(), action] {
      if (weak) action(*weak);
    };
  }

  bool profileChanged() const {
    return settingsTrimmed(name_->text()) != account().displayName ||
           settingsTrimmed(business_->text()) != account().businessName;
  }

  static engine::WidgetRef identityLines(const CustomerAccount& a) {
    engine::WidgetList lines{customerText(a.displayName + " · " + a.email, {.size = 16, .weight = engine::FontWeight::w600})};
    if (a.createdAt) {
      lines.push_back(engine::KeyedSubtree({.key = settingsKey("customer.settings.joined"),
                                            .child = customerText(CustomerSettings::joinedText(*a.createdAt),
                                                                  {.color = kSettingsSubtle, .size = 13})}));
    }
    return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                           .crossAxisAlignment = engine::CrossAxisAlignment::start,
                           .spacing = 4,
                           .children = std::move(lines)});
  }

  engine::WidgetList accountPanels() {
    const CustomerAccount& a = account();
    auto avatar = kit::Avatar({.key = settingsKey("customer.settings.avatar"),
                               .initials = CustomerSettings::avatarText(a.businessName),
                               .size = CoreComponentSize::lg,
                               .shape = CoreAvatarShape::circle,
                               .style = CoreAvatarStyle{.diameter = 40}});
    auto identity = CustomerPanel(
        {.child = engine::Row(
             {.spacing = 14,
              .children = {avatar,
                           engine::Expanded({.child = identityLines(a)}),
                           CustomerButton({.key = settingsKey("customer.settings.sign-out"),
                                           .label = "로그아웃",
                                           .onPressed = unlessBusy([](CustomerSettingsState& s) { s.showAccountDialog(false); }),
                                           .height = 40})}}),
         .contentInset = engine::EdgeInsets::all(20)});

    auto rebuild = [weak = weak_.weak()](const std::string&) {
      if (weak) weak->setState();
    };
    engine::WidgetList fields{
        CustomerField({.key = settingsKey("customer.settings.name"),
                       .controller = &*name_,
                       .label = "이름",
                       .hint = "이름",
                       .onChanged = rebuild,
                       .enabled = !busy()}),
        CustomerField({.key = settingsKey("customer.settings.business"),
                       .controller = &*business_,
                       .label = "사업장 이름",
                       .hint = "사업장 이름",
                       .onChanged = rebuild,
                       .enabled = !busy()})};
    if (profileChanged()) {
      fields.push_back(engine::Row({.mainAxisAlignment = engine::MainAxisAlignment::end,
                                    .children = {CustomerButton(
                                        {.key = settingsKey("customer.settings.save"),
                                         .label = "저장",
                                         .onPressed = unlessBusy([](CustomerSettingsState& s) { s.saveProfile(); }),
                                         .primary = true,
                                         .height = 40})}}));
    }
    auto profile = CustomerPanel({.child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                           .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                           .spacing = 12,
                                                           .children = std::move(fields)}),
                                  .contentInset = engine::EdgeInsets::all(20)});

    auto deletion = CustomerPanel(
        {.child = engine::Column(
             {.mainAxisSize = engine::MainAxisSize::min,
              .crossAxisAlignment = engine::CrossAxisAlignment::start,
              .spacing = 8,
              .children = {customerText("계정 삭제", {.size = 16, .weight = engine::FontWeight::w700}),
                           customerText("만든 앱과 공유 링크가 모두 지워져요. 되돌릴 수 없어요.", {.color = kSettingsSubtle}),
                           CustomerButton({.key = settingsKey("customer.settings.delete"),
                                           .label = "계정 삭제…",
                                           .onPressed = unlessBusy([](CustomerSettingsState& s) { s.showAccountDialog(true); }),
                                           .danger = true,
                                           .height = 32})}}),
         .contentInset = engine::EdgeInsets::all(20)});
    return {identity, profile, deletion};
  }

  engine::WidgetRef notificationsPanel() {
    std::function<void(bool)> changed;
    if (!busy()) {
      changed = [weak = weak_.weak()](bool value) {
        if (weak) weak->saveNotifications(value);
      };
    }
    return CustomerPanel({.child = kit::SwitchField({.key = settingsKey("customer.settings.notifications"),
                                                     .label = "작업 완료 알림",
                                                     .description = "",
                                                     .value = *notifications_,
                                                     .onChanged = std::move(changed),
                                                     .enabled = !busy()}),
                          .contentInset = engine::EdgeInsets::all(24)});
  }

  engine::WidgetRef exportPanel() {
    engine::WidgetList children{
        customerText("내 데이터 내보내기", {.size = 18, .weight = engine::FontWeight::w600}),
        customerText("계정 정보를 JSON 파일로 내려받을 수 있어요.", {.color = kSettingsSubtle}),
        CustomerButton({.key = settingsKey("customer.settings.export"),
                        .label = "내보내기",
                        .onPressed = unlessBusy([](CustomerSettingsState& s) { s.exportData(); }),
                        .height = 40})};
    if (saveDialogMissing_) {
      children.push_back(engine::SizedBox({.height = 4}));
      children.push_back(CustomerNotice({.key = settingsKey("customer.settings.export.no-dialog"),
                                         .title = kCustomerSaveDialogUnavailableTitle,
                                         .text = kCustomerSaveDialogUnavailableText,
                                         .warning = true}));
    }
    return CustomerPanel({.child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                   .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                   .spacing = 8,
                                                   .children = std::move(children)}),
                          .contentInset = engine::EdgeInsets::all(24)});
  }

  void chooseTab(int tab) {
    setState([&] {
      tab_ = tab;
      message_.reset();
      saveDialogMissing_ = false;
    });
  }

  void showAccountDialog(bool deleting) {
    if (!tasks_ || !mountedContext()) return;
    tasks_->spawn(showCustomerAccountDialog(*mountedContext(), controller(), deleting));
  }

  engine::BuildContext* mountedContext() { return mounted() ? &context() : nullptr; }

  void saveProfile() {
    const auto name = settingsTrimmed(name_->text());
    const auto business = settingsTrimmed(business_->text());
    if (name.empty() || business.empty()) {
      setState([&] { message_ = "이름과 사업장 이름을 입력해 주세요."; });
      return;
    }
    tasks_->spawn(runProfileSave(weak_.weak(), &controller(), name, business));
  }

  // The runner's actions: plain coroutines with their values as parameters, so that
  // nothing they use lives in a closure the runner may drop first.
  static awaitable<void> profileAction(CustomerController* c, std::string name, std::string business) {
    auto snapshot = co_await c->client().saveProfile(std::move(name), std::move(business));
    c->setSnapshot(std::move(snapshot));
  }

  static awaitable<void> notificationsAction(CustomerController* c, bool value) {
    co_await c->client().saveNotifications(value);
    const CustomerSnapshot* current = c->snapshot();
    if (!current) co_return;
    // The build under way and the offline mark stay as they were: only the setting changed.
    CustomerSnapshot next{.account = current->account.withNotifications(value),
                          .projects = current->projects,
                          .activeBuild = current->activeBuild,
                          .offline = current->offline};
    c->setSnapshot(std::move(next));
  }

  // A desktop without a save dialog is the page's own notice, not the workspace's failure
  // line: it names what is missing, and it goes with the page.
  static awaitable<void> exportAction(CustomerController* c, CustomerSettings::UrlOpener openUrl,
                                      std::shared_ptr<bool> dialogMissing) {
    std::optional<std::string> saved;
    try {
      saved = co_await c->client().exportData();
    } catch (const CustomerFileDialogUnavailable&) {
      *dialogMissing = true;
      co_return;
    }
    if (!saved) co_return;
    bool opened = false;
    if (openUrl) opened = co_await openUrl(*saved);
    if (!opened) throw platform::StateError("export");
  }

  static awaitable<void> runProfileSave(platform::WeakPtr<CustomerSettingsState> self, CustomerController* c,
                                        std::string name, std::string business) {
    CustomerController::Action action = [c, name, business] { return profileAction(c, name, business); };
    const bool saved = co_await c->run(std::move(action));
    if (!self) co_return;
    self->setState([&] {
      if (saved) {
        self->message_ = "저장했어요.";
      } else {
        self->message_.reset();
      }
    });
  }

  void saveNotifications(bool value) { tasks_->spawn(runNotificationSave(weak_.weak(), &controller(), value)); }

  static awaitable<void> runNotificationSave(platform::WeakPtr<CustomerSettingsState> self, CustomerController* c,
                                             bool value) {
    CustomerController::Action action = [c, value] { return notificationsAction(c, value); };
    const bool saved = co_await c->run(std::move(action));
    if (!self || !saved) co_return;
    self->setState([&] { self->notifications_ = value; });
  }

  void exportData() {
    setState([&] { saveDialogMissing_ = false; });
    tasks_->spawn(runExport(weak_.weak(), &controller(), widget().props.openUrl));
  }

  static awaitable<void> runExport(platform::WeakPtr<CustomerSettingsState> self, CustomerController* c,
                                   CustomerSettings::UrlOpener openUrl) {
    auto dialogMissing = std::make_shared<bool>(false);
    CustomerController::Action action = [c, openUrl, dialogMissing] { return exportAction(c, openUrl, dialogMissing); };
    co_await c->run(std::move(action));
    if (!self || !*dialogMissing) co_return;
    self->setState([&] { self->saveDialogMissing_ = true; });
  }

  int tab_ = 0;
  std::optional<std::string> message_;
  std::optional<engine::TextEditingController> name_;
  std::optional<engine::TextEditingController> business_;
  std::optional<bool> notifications_;
  /// The last export found no save dialog on this desktop.
  bool saveDialogMissing_ = false;
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<CustomerSettingsState> weak_{this};
};

}  // namespace

std::string CustomerSettings::avatarText(const std::string& businessName) {
  // A name of blanks has no letter to show, and one after leading blanks is its first.
  const std::string name = settingsTrimmed(businessName);
  if (name.empty()) return "?";
  const auto end = engine::TextBoundaries::of(name).offsetAfterCharacters(1);
  return name.substr(0, static_cast<std::size_t>(end));
}

std::string CustomerSettings::joinedText(platform::WallTime createdAt) {
  // The calendar date of the stored time as it is (UTC), not moved into the local zone.
  const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(createdAt)};
  return "가입 " + std::to_string(static_cast<unsigned>(date.month())) + "월 " +
         std::to_string(static_cast<unsigned>(date.day())) + "일";
}

std::unique_ptr<engine::StateBase> CustomerSettings::createState() const {
  return std::make_unique<CustomerSettingsState>();
}

}  // namespace tarvik
