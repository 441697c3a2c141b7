// The app delete dialog of the apps page.

#include "app/customer/apps/customer_projects.hpp"

#include "app/cloud/customer_controller.hpp"
#include "app/cloud/customer_records.hpp"
#include "app/cloud/workspace/customer_dialog.hpp"
#include "app/cloud/workspace/customer_field.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/customer/apps/customer_apps_look.hpp"
#include "app/customer/records/customer_record_fields.hpp"

#include "app/design/components/overlay/dialog.hpp"

#include "engine/editing/text_editing_value.hpp"
#include "engine/overlays/routes.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/async/weak_ptr.hpp"

#include <any>
#include <optional>

namespace tarvik {

namespace {

using engine::WidgetRef;

constexpr engine::Color kProjectDeleteError{0xFFF04452};
constexpr engine::Color kProjectDeleteSubtle{0xFFB1B5BA};
constexpr std::string_view kProjectDeleteFailed = "앱을 삭제하지 못했어요. 잠시 후 다시 시도해 주세요.";

engine::Key projectDeleteKey(const char* name) { return engine::ValueKey(std::string(name)); }

std::optional<std::string> deleteDialogEmail(const CustomerController& controller) {
  const CustomerSnapshot* snapshot = controller.snapshot();
  if (!snapshot) return std::nullopt;
  return snapshot->account.email;
}

class ProjectDeleteDialog final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    CustomerController* controller = nullptr;
    CustomerProject project{};
    /// Closes the dialog's route.
    std::function<void()> close{};
  };
  explicit ProjectDeleteDialog(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class ProjectDeleteDialogState final : public engine::State<ProjectDeleteDialog> {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "customer.projects");
    email_ = deleteDialogEmail(controller());
    listener_ = controller().addListener([weak = weak_.weak()] {
      if (weak && weak->mounted()) weak->changed();
    });
  }

  void dispose() override {
    listener_ = {};
    weak_.invalidate();
    tasks_.reset();
  }

  WidgetRef build(engine::BuildContext&) override {
    const CustomerProject& project = widget().props.project;
    engine::WidgetList lines;
    for (const char* line : {"· 공유 미리보기 주소가 바로 닫혀요", "· 스토어에 올린 앱은 스토어에서 따로 내려야 해요",
                             "· 앱과 저장된 내용이 목록에서 함께 사라져요", "· 30일 안에는 복구를 요청할 수 있어요"}) {
      lines.push_back(customerText(line, {.color = kProjectDeleteSubtle}));
    }
    engine::WidgetList children{
        customerText(project.name + "을 삭제할까요?", {.height = 1.3, .size = 24, .weight = engine::FontWeight::w700}),
        CustomerPanel({.child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                .spacing = 6,
                                                .children = std::move(lines)}),
                       .contentInset = engine::EdgeInsets::symmetric(16, 14),
                       .color = kAppsInset,
                       .radius = 12}),
        CustomerField({.key = projectDeleteKey("customer.project.delete-confirmation"),
                       .controller = &confirmation_,
                       .label = "확인을 위해 앱 이름을 입력하세요",
                       .hint = project.name,
                       .onChanged = [weak = weak_.weak()](const std::string&) {
                         if (weak && weak->mounted()) weak->setState();
                       },
                       .onSubmitted = [weak = weak_.weak()](const std::string&) {
                         if (weak && weak->mounted()) weak->submit();
                       },
                       .enabled = !deleting_,
                       .autofocus = true})};
    if (error_) {
      children.push_back(engine::Semantics({.key = projectDeleteKey("customer.project.delete-error"),
                                            .properties = {.liveRegion = true},
                                            .child = customerText(*error_, {.color = kProjectDeleteError, .size = 13})}));
    }
    const bool enabled = !deleting_ && !controller().busy() && !controller().building() && nameMatches();
    children.push_back(engine::Padding(
        {.padding = engine::EdgeInsets{.top = 4},
         .child = engine::Row(
             {.children = {CustomerButton({.key = projectDeleteKey("customer.project.delete-cancel"),
                                           .label = "취소",
                                           .onPressed = deleting_ ? std::function<void()>() : [weak = weak_.weak()] {
                                             if (weak) weak->dismiss();
                                           },
                                           .height = 40}),
                           engine::Spacer(),
                           CustomerButton({.key = projectDeleteKey("customer.project.delete-submit"),
                                           .label = deleting_ ? "삭제 중…" : "삭제",
                                           .onPressed = enabled ? std::function<void()>([weak = weak_.weak()] {
                                             if (weak) weak->submit();
                                           })
                                                                : std::function<void()>(),
                                           .danger = true,
                                           .height = 40})}})}));
    return engine::PopScope({.canPop = !deleting_,
                             .child = CustomerDialog({.key = projectDeleteKey("customer.project.delete-dialog"),
                                                      .children = std::move(children),
                                                      .maxWidth = 520,
                                                      .fixedWidth = true})});
  }

 private:
  CustomerController& controller() const { return *widget().props.controller; }

  bool nameMatches() const { return trimmedUnicodeText(confirmation_.text()) == widget().props.project.name; }

  bool targetPresent() const {
    const CustomerSnapshot* snapshot = controller().snapshot();
    if (!snapshot || deleteDialogEmail(controller()) != email_) return false;
    const std::string& id = widget().props.project.id;
    return std::any_of(snapshot->projects.begin(), snapshot->projects.end(),
                       [&](const CustomerProject& p) { return p.id == id; });
  }

  void changed() {
    if (deleteDialogEmail(controller()) == email_ && (deleting_ || targetPresent())) {
      setState();
    } else {
      dismiss();
    }
  }

  /// Closes the dialog once, after the current frame, if it is still shown.
  void dismiss() {
    if (closing_) return;
    closing_ = true;
    context().binding().scheduler().addPostFrameCallback([weak = weak_.weak()] {
      if (weak && weak->mounted() && weak->widget().props.close) weak->widget().props.close();
    });
    context().binding().scheduler().scheduleFrame();
  }

  void submit() {
    const CustomerSnapshot* snapshot = controller().snapshot();
    if (deleting_ || controller().busy() || controller().building() || controller().browsing() || !targetPresent() ||
        !snapshot || snapshot->offline || !nameMatches()) {
      return;
    }
    setState([&] {
      deleting_ = true;
      error_.reset();
    });
    start(remove(weak_.weak(), &controller(), widget().props.project, confirmation_.text()));
  }

  static awaitable<void> remove(platform::WeakPtr<ProjectDeleteDialogState> self, CustomerController* controller,
                                CustomerProject project, std::string typed) {
    // The deletion runs to its end even when the dialog goes: the server may have taken it.
    const bool deleted = co_await platform::runUncancellable(controller->deleteProject(std::move(project), std::move(typed)));
    if (!self || !self->mounted()) co_return;
    if (!deleted && self->targetPresent() && !controller->disposed()) {
      std::optional<std::string> message = controller->message();
      self->setState([&] {
        self->deleting_ = false;
        self->error_ = message ? *message : std::string(kProjectDeleteFailed);
      });
      co_return;
    }
    self->dismiss();
  }

  engine::TextEditingController confirmation_;
  std::optional<std::string> email_;
  bool deleting_ = false;
  bool closing_ = false;
  std::optional<std::string> error_;
  platform::Subscription listener_;
  void start(awaitable<void> task) {
    if (tasks_) tasks_->spawn(std::move(task));
  }
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<ProjectDeleteDialogState> weak_{this};
};

std::unique_ptr<engine::StateBase> ProjectDeleteDialog::createState() const { return std::make_unique<ProjectDeleteDialogState>(); }

}  // namespace

awaitable<void> showCustomerProjectDeleteDialog(engine::BuildContext& context, CustomerController& controller,
                                                CustomerProject project) {
  CustomerController* c = &controller;
  kit::DialogBuilder builder = [c, project](engine::BuildContext&) -> WidgetRef {
    return engine::Builder({.builder = [c, project](engine::BuildContext& inner) -> WidgetRef {
      return ProjectDeleteDialog({.controller = c,
                           .project = project,
                           .close = [&inner] { kit::closeDialogRouteOf(inner, std::any()); }});
    }});
  };
  const auto route = kit::showDialog(
      std::move(builder), context,
      kit::ShowDialogOptions{.barrierColor = engine::Color(0x99000000), .barrierDismissible = false});
  co_await route->result<bool>();
}

}  // namespace tarvik
