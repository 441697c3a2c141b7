#include "app/customer/apps/remote/customer_remote_create.hpp"

#include "app/cloud/workspace/customer_field.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/customer/apps/remote/customer_remote_look.hpp"
#include "app/customer/controllers/customer_remote_controller.hpp"
#include "app/customer/editor/customer_editor_notice.hpp"
#include "app/customer/records/customer_record_fields.hpp"

#include "engine/editing/text_editing_value.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/text/utf8.hpp"

#include <array>

namespace tarvik {

namespace {

using engine::WidgetRef;

constexpr std::size_t kMaxNameUnits = 60;
constexpr double kContentWidth = 560;
constexpr std::array<const char*, 3> kStepLabels = {"준비", "만드는 중", "미리보기 켜는 중"};

enum class StepState { done, now, later };

const char* stepStateName(StepState state) {
  switch (state) {
    case StepState::done: return "done";
    case StepState::now: return "now";
    case StepState::later: return "later";
  }
  return "";
}

WidgetRef stepDot(StepState state) {
  engine::BoxDecoration decoration{.shape = engine::BoxShape::circle};
  if (state == StepState::done) {
    decoration.color = kRemoteGreen;
  } else {
    decoration.border = engine::Border::all(state == StepState::now ? kRemoteBlue : kRemoteDimGrey, 2);
  }
  return engine::Container({.width = 12, .height = 12, .decoration = decoration});
}

/// Row `index` of the progress panel while the creation stands at `step`.
WidgetRef step(int index, int step) {
  const StepState state = index < step ? StepState::done : index == step ? StepState::now : StepState::later;
  engine::WidgetList children{stepDot(state)};
  children.push_back(engine::Expanded(
      {.child = customerText(kStepLabels[static_cast<std::size_t>(index)],
                             {.color = state == StepState::later ? kRemoteGrey : kRemoteBright,
                              .size = 15,
                              .weight = state == StepState::now ? engine::FontWeight::w700 : engine::FontWeight::w400})}));
  if (state == StepState::done) children.push_back(customerText("완료", {.color = kRemoteGreen, .size = 13}));
  if (state == StepState::now) children.push_back(customerText("진행 중", {.color = kRemoteBlue, .size = 13}));
  return engine::Row({.key = remoteKey("customer.remote.create.step." + std::to_string(index) + "." + stepStateName(state)),
                      .spacing = 12,
                      .children = std::move(children)});
}

class CustomerRemoteCreateState final : public engine::State<CustomerRemoteCreate> {
 public:
  void initState() override {
    name_.setText(widget().props.initialName);
    nameListener_ = name_.addListener([weak = weak_.weak()] {
      if (weak && weak->mounted()) weak->setState();
    });
    listen();
  }

  void didUpdateWidget(const CustomerRemoteCreate& old) override {
    if (old.props.controller != widget().props.controller) listen();
  }

  void dispose() override {
    listener_ = {};
    nameListener_ = {};
  }

  WidgetRef build(engine::BuildContext&) override {
    CustomerRemoteController& c = controller();
    const std::optional<int> creation = c.createStep();
    const std::string trimmed = trimmedUnicodeText(name_.text());

    engine::WidgetList children;
    children.push_back(engine::Align(
        {.alignment = engine::Alignment::centerLeft(),
         .child = CustomerButton({.label = "내 앱으로", .onPressed = widget().props.onBack, .quiet = true, .height = 36})}));
    std::string heading = "어떤 앱을 만들까요?";
    if (creation) {
      const CustomerRemoteProject* project = c.project();
      heading = (project ? project->name : trimmed) + " 앱을 만들고 있어요";
    }
    children.push_back(engine::Column(
        {.mainAxisSize = engine::MainAxisSize::min,
         .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
         .spacing = 8,
         .children = {customerText(heading, {.height = 1.35, .size = 24, .weight = engine::FontWeight::w700}),
                      customerText(creation ? "기본 앱을 만들고 있어요. 몇 분쯤 걸려요. 다른 화면에 다녀와도 계속 진행돼요."
                                            : "이름을 정하면 기본 앱을 만들고 미리보기를 켜 드려요. 이름은 나중에 앱 안에서 바꿀 수 있어요.",
                                   {.color = kRemoteGrey, .height = 1.55, .size = 14})}}));
    if (const auto& notice = c.notice()) {
      WidgetRef action;
      if (notice->offersRestart || (creation == 2 && !c.busy())) {
        std::function<void()> restart;
        if (!c.busy()) {
          restart = [this] { controller().start(remoteDiscard(controller().restart())); };
        }
        action = CustomerButton({.label = "다시 켜기", .onPressed = std::move(restart), .height = 32});
      }
      children.push_back(CustomerEditorNotice({.title = notice->title, .body = notice->body, .action = std::move(action)}));
    }
    if (c.connectionLost()) children.push_back(customerText(kRemoteConnectionLostText, {.color = kRemoteAmber, .size = 13}));

    if (!creation) {
      const bool canSubmit = customerRemoteNameValid(name_.text()) && !c.busy();
      auto weak = weak_.weak();
      children.push_back(engine::Row(
          {.crossAxisAlignment = engine::CrossAxisAlignment::end,
           .spacing = 10,
           .children = {engine::Expanded({.child = CustomerField({.key = remoteKey("customer.remote.create.name"),
                                                                  .controller = &name_,
                                                                  .label = "앱 이름",
                                                                  .hint = "예: 우리 동네 독서 모임",
                                                                  .onSubmitted = [weak](const std::string&) {
                                                                    if (weak) weak->submit();
                                                                  },
                                                                  .enabled = !c.busy(),
                                                                  .autofocus = true})}),
                        CustomerButton({.key = remoteKey("customer.remote.create.submit"),
                                        .label = "만들기",
                                        .onPressed = canSubmit ? std::function<void()>([weak] {
                                          if (weak) weak->submit();
                                        })
                                                               : std::function<void()>(),
                                        .primary = true,
                                        .height = 44})}}));
    } else {
      children.push_back(engine::Semantics(
          {.properties = {.liveRegion = true},
           .container = true,
           .child = CustomerPanel({.key = remoteKey("customer.remote.create.steps"),
                                   .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                            .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                            .spacing = 16,
                                                            .children = {step(0, *creation), step(1, *creation), step(2, *creation)}}),
                                   .contentInset = engine::EdgeInsets::all(20),
                                   .bordered = true})}));
    }

    return engine::SingleChildScrollView(
        {.key = remoteKey("customer.remote.create.page"),
         .child = engine::Align(
             {.alignment = engine::Alignment::topCenter(),
              .child = engine::ConstrainedBox(
                  {.constraints = engine::BoxConstraints{.maxWidth = kContentWidth},
                   .child = engine::Padding({.padding = engine::EdgeInsets::symmetric(24, 32),
                                             .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                                      .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                      .spacing = 20,
                                                                      .children = std::move(children)})})})})});
  }

 private:
  CustomerRemoteController& controller() const { return *widget().props.controller; }

  void listen() {
    listener_ = controller().addListener([weak = weak_.weak()] {
      if (weak && weak->mounted()) weak->setState();
    });
  }

  void submit() {
    CustomerRemoteController& c = controller();
    if (!customerRemoteNameValid(name_.text()) || c.busy()) return;
    // The controller trims the name again; the page sends what the user typed.
    c.start(remoteDiscard(c.create(name_.text())));
  }

  engine::TextEditingController name_;
  platform::Subscription listener_;
  platform::Subscription nameListener_;
  platform::WeakPtrFactory<CustomerRemoteCreateState> weak_{this};
};

}  // namespace

bool customerRemoteNameValid(std::string_view name) {
  const std::size_t units = platform::utf16Length(trimmedUnicodeText(name));
  return units >= 1 && units <= kMaxNameUnits;
}

std::unique_ptr<engine::StateBase> CustomerRemoteCreate::createState() const {
  return std::make_unique<CustomerRemoteCreateState>();
}

}  // namespace tarvik
