#include "app/customer/account/customer_issue_form.hpp"

#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/customer/account/customer_image_header.hpp"
#include "app/customer/account/customer_screenshot_file.hpp"
#include "app/design/components/display/chip.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include "engine/editing/text_editing_value.hpp"
#include "engine/overlays/routes.hpp"
#include "engine/rendering/render_box.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/image.hpp"

#include <boost/asio/this_coro.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

namespace tarvik {

namespace {

using IssueJson = nlohmann::ordered_json;

constexpr engine::Color kIssueGrey{0xFF9AA0A6};
constexpr engine::Color kIssueOrange{0xFFF5A35C};
constexpr engine::Color kIssueSurface{0xFF1D2025};
const std::string kIssueRequired = "내용을 입력해 주세요.";
const std::string kIssueTooLarge = "스크린샷은 1MB 이하의 PNG 또는 JPEG를 선택해 주세요.";
const std::string kIssueUnreadable = "파일을 열지 못했습니다. 다시 선택해 주세요.";
const std::string kIssueSubmitFailed = "등록하지 못했습니다. 잠시 후 다시 시도해 주세요. 입력한 내용은 유지됩니다.";

engine::Key issueKey(std::string name) { return engine::ValueKey(std::move(name)); }

std::string issueTrimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::optional<std::int64_t> decimalId(const IssueJson& reply) {
  auto it = reply.find("id");
  if (it == reply.end() || !it->is_string()) return std::nullopt;
  const auto& text = it->get_ref<const std::string&>();
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

class CustomerIssueFormState final : public engine::State<CustomerIssueForm> {
 public:
  void initState() override {
    tasks_.emplace(widget().props.executor, "customer.issue-form");
    kind_ = widget().props.kind == "improvement" ? "improvement" : "bug";
  }

  void dispose() override {
    weak_.invalidate();
    tasks_.reset();
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    const bool bug = kind_ == "bug";
    engine::WidgetList children{
        customerText("버그 · 개선 제안", {.height = 1.3, .size = 26, .weight = engine::FontWeight::w700}),
        engine::SizedBox({.height = 24}),
        engine::Row({.spacing = 12,
                     .children = {kindChip("customer.issue.kind.bug", "🐞 버그 보고", "bug"),
                                  kindChip("customer.issue.kind.improvement", "🌱 개선 제안", "improvement")}}),
        engine::SizedBox({.height = 24}),
        field("customer.issue.title", "제목", title_, bug ? "문제를 짧게 설명해 주세요" : "아이디어를 짧게 설명해 주세요", 1, 160,
              titleInvalid_),
        field("customer.issue.description", bug ? "어떤 문제가 발생했나요?" : "어떤 개선을 원하시나요?", description_, "", 5,
              10000, descriptionInvalid_),
        field("customer.issue.reason", bug ? "기대했던 동작 (선택)" : "어떤 도움이 되나요? (선택)", reason_, "", 3, 10000, false)};
    if (bug) children.push_back(field("customer.issue.steps", "재현 방법 (선택)", steps_, "1.\n2.\n3.", 3, 10000, false));

    engine::WidgetList attachRow{customerText("스크린샷"),
                                 CustomerButton({.key = issueKey("customer.issue.attach"),
                                                 .label = "🖼 스크린샷 추가",
                                                 .onPressed = whenIdle([](CustomerIssueFormState& s) { s.attach(); }),
                                                 .height = 36})};
    if (screenshot_) {
      attachRow.push_back(CustomerButton({.key = issueKey("customer.issue.detach"),
                                          .label = "첨부 삭제",
                                          .onPressed = whenIdle([](CustomerIssueFormState& s) {
                                            s.setState([&] { s.screenshot_.reset(); });
                                          }),
                                          .quiet = true,
                                          .height = 36}));
    }
    children.push_back(engine::Wrap({.alignment = engine::WrapAlignment::center,
                                     .spacing = 12,
                                     .runSpacing = 12,
                                     .crossAxisAlignment = engine::WrapCrossAlignment::center,
                                     .children = std::move(attachRow)}));
    if (screenshot_) {
      children.push_back(engine::SizedBox({.height = 12}));
      children.push_back(preview());
    }
    children.push_back(engine::SizedBox({.height = 12}));
    children.push_back(customerText(
        "이슈와 스크린샷은 다른 사용자에게 공개됩니다. 이름, 이메일, 문서 내용 등 개인정보를 가려 주세요. (PNG/JPEG, 최대 1MB)",
        {.color = kIssueGrey, .size = 13}));
    if (error_) {
      children.push_back(engine::SizedBox({.height = 16}));
      children.push_back(engine::KeyedSubtree(
          {.key = issueKey("customer.issue.error"), .child = customerText(*error_, {.color = kIssueOrange})}));
    }
    children.push_back(engine::SizedBox({.height = 28}));
    children.push_back(engine::Row(
        {.mainAxisAlignment = engine::MainAxisAlignment::end,
         .spacing = 12,
         .children = {CustomerButton({.key = issueKey("customer.issue.cancel"),
                                      .label = "취소",
                                      .onPressed = whenIdle([](CustomerIssueFormState& s) { s.close(std::nullopt); }),
                                      .height = 40}),
                      CustomerButton({.key = issueKey("customer.issue.submit"),
                                      .label = busy_ ? "처리 중…" : bug ? "버그 등록" : "개선 제안 등록",
                                      .onPressed = whenIdle([](CustomerIssueFormState& s) { s.submit(); }),
                                      .primary = true,
                                      .height = 40})}}));

    // The panel keeps inside the window and its content scrolls within it. A scroll view
    // takes all the height it is offered, so the panel is given the content's height as
    // measured after the last frame, or the window's when that is less.
    auto content = engine::KeyedSubtree(
        {.key = contentKey_,
         .child = engine::Padding({.padding = engine::EdgeInsets::all(28),
                                   .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                            .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                            .children = std::move(children)})})});
    auto panel = engine::Container(
        {.key = issueKey("customer.issue.panel"),
         .decoration = engine::BoxDecoration{.color = kIssueSurface, .borderRadius = engine::BorderRadius::circular(16)},
         .child = engine::SingleChildScrollView({.child = std::move(content)})});
    const double measured = contentHeight_;
    measureAfterFrame();
    return engine::PopScope(
        {.canPop = !busy_,
         .child = engine::Padding(
             {.padding = engine::EdgeInsets::all(20),
              .child = engine::LayoutBuilder(
                  {.builder = [panel, measured](engine::BuildContext&, const engine::BoxConstraints& constraints) -> engine::WidgetRef {
                    const double height = measured > 0 ? std::min(measured, constraints.maxHeight) : constraints.maxHeight;
                    return engine::Center({.child = engine::ConstrainedBox(
                                               {.constraints = engine::BoxConstraints{.maxWidth = 780},
                                                .child = engine::SizedBox({.height = height, .child = panel})})});
                  }})})});
  }

 private:
  using Action = void (*)(CustomerIssueFormState&);

  void measureAfterFrame() {
    context().binding().scheduler().addPostFrameCallback([weak = weak_.weak()] {
      if (!weak || !weak->mounted()) return;
      engine::Element* element = weak->contentKey_.currentContext();
      auto* box = element ? dynamic_cast<engine::RenderBox*>(element->findRenderObject()) : nullptr;
      if (!box || !box->hasSize() || box->size().height == weak->contentHeight_) return;
      weak->setState([&] { weak->contentHeight_ = box->size().height; });
    });
  }

  std::function<void()> whenIdle(Action action) {
    if (busy_) return {};
    return [weak = weak_.weak(), action] {
      if (weak && !weak->busy_) action(*weak);
    };
  }

  engine::WidgetRef kindChip(std::string key, std::string label, const char* kind) {
    std::function<void()> pressed;
    if (!busy_) {
      pressed = [weak = weak_.weak(), kind] {
        if (weak && !weak->busy_) weak->setState([&] { weak->kind_ = kind; });
      };
    }
    return kit::Chip({.key = issueKey(std::move(key)),
                      .label = std::move(label),
                      .onPressed = std::move(pressed),
                      .enabled = !busy_,
                      .selected = kind_ == kind});
  }

  engine::WidgetRef field(std::string key, std::string label, engine::TextEditingController& controller, std::string hint,
                          int lines, int max, bool invalid) {
    std::optional<std::string> hintText;
    if (!hint.empty()) hintText = std::move(hint);
    return engine::Padding(
        {.padding = engine::EdgeInsets::only(0, 0, 0, 20),
         .child = kit::TextField({.key = issueKey(std::move(key)),
                                  .controller = &controller,
                                  .enabled = !busy_,
                                  .maxLength = max,
                                  .maxLines = lines == 1 ? 1 : lines + 3,
                                  .minLines = lines,
                                  .label = std::move(label),
                                  .errorText = invalid ? std::optional<std::string>(kIssueRequired) : std::nullopt,
                                  .hintText = std::move(hintText)})});
  }

  engine::WidgetRef preview() {
    auto unsupported = [] {
      return engine::WidgetRef(engine::KeyedSubtree(
          {.key = issueKey("customer.issue.unsupported"),
           .child = customerText("지원하지 않는 이미지입니다. PNG/JPEG를 선택해 주세요.", {.color = kIssueOrange})}));
    };
    if (!customerImageDecodable(*screenshot_)) return unsupported();
    return engine::ImageView({.key = issueKey("customer.issue.preview"),
                              .source = engine::ImageSource::memory(
                                  std::vector<std::uint8_t>(screenshot_->begin(), screenshot_->end())),
                              .height = 140,
                              .fit = engine::BoxFit::contain,
                              .errorBuilder = [unsupported](engine::BuildContext&, const std::string&) { return unsupported(); }});
  }

  void close(std::optional<std::int64_t> id) {
    if (widget().props.onClose) widget().props.onClose(id);
  }

  void attach() {
    if (!widget().props.pickFile) return;
    setState([&] {
      busy_ = true;
      error_.reset();
    });
    tasks_->spawn(runAttach(weak_.weak(), widget().props.pickFile));
  }

  static awaitable<void> runAttach(platform::WeakPtr<CustomerIssueFormState> self, CustomerIssueForm::PickFile pickFile) {
    std::optional<std::string> failure;
    std::optional<std::string> bytes;
    try {
      auto path = co_await pickFile();
      if (path) {
        std::filesystem::path chosen = *path;
        auto reader = [chosen] { return readCustomerScreenshotFile(chosen); };
        auto read = co_await platform::runOffLoop(std::move(reader));
        if (read.outcome == CustomerScreenshotRead::Outcome::read) {
          bytes = std::move(read.bytes);
        } else {
          failure = read.outcome == CustomerScreenshotRead::Outcome::tooLarge ? kIssueTooLarge : kIssueUnreadable;
        }
      }
    } catch (const std::exception&) {
      failure = kIssueUnreadable;
    }
    if (!self) co_return;
    self->setState([&] {
      self->busy_ = false;
      self->error_ = failure;
      if (bytes) self->screenshot_ = std::move(bytes);
    });
  }

  void submit() {
    const bool titleMissing = issueTrimmed(title_.text()).empty();
    const bool descriptionMissing = issueTrimmed(description_.text()).empty();
    if (titleMissing || descriptionMissing) {
      setState([&] {
        titleInvalid_ = titleMissing;
        descriptionInvalid_ = descriptionMissing;
      });
      return;
    }
    IssueJson body{{"kind", kind_},
                   {"title", issueTrimmed(title_.text())},
                   {"description", issueTrimmed(description_.text())},
                   {"reason", issueTrimmed(reason_.text())},
                   {"steps", kind_ == "bug" ? issueTrimmed(steps_.text()) : std::string()},
                   {"screenshot", screenshot_ ? IssueJson(encodeCustomerBase64(*screenshot_)) : IssueJson(nullptr)}};
    setState([&] {
      titleInvalid_ = false;
      descriptionInvalid_ = false;
      busy_ = true;
      error_.reset();
    });
    tasks_->spawn(runSubmit(weak_.weak(), widget().props.server, std::move(body)));
  }

  static awaitable<void> runSubmit(platform::WeakPtr<CustomerIssueFormState> self, CustomerServerService* server,
                                   IssueJson body) {
    std::optional<std::int64_t> id;
    try {
      auto reply = co_await server->feedback("create", std::move(body));
      id = decimalId(reply);
    } catch (const std::exception&) {
      id.reset();
    }
    if (!self) co_return;
    self->setState([&] {
      self->busy_ = false;
      if (!id) self->error_ = kIssueSubmitFailed;
    });
    if (id) self->close(id);
  }

  engine::TextEditingController title_;
  engine::TextEditingController description_;
  engine::TextEditingController reason_;
  engine::TextEditingController steps_;
  std::string kind_ = "bug";
  std::optional<std::string> screenshot_;
  bool busy_ = false;
  bool titleInvalid_ = false;
  bool descriptionInvalid_ = false;
  std::optional<std::string> error_;
  engine::GlobalKey contentKey_{"customer.issue.content"};
  /// The content's height at the last frame; 0 before the first.
  double contentHeight_ = 0;
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<CustomerIssueFormState> weak_{this};
};

}  // namespace

std::unique_ptr<engine::StateBase> CustomerIssueForm::createState() const {
  return std::make_unique<CustomerIssueFormState>();
}

awaitable<std::optional<std::int64_t>> showCustomerIssueForm(engine::BuildContext& context, CustomerServerService& server,
                                                             std::string kind, CustomerIssueForm::PickFile pickFile) {
  const auto executor = co_await boost::asio::this_coro::executor;
  CustomerServerService* s = &server;
  kit::DialogBuilder builder = [s, kind, pickFile, executor](engine::BuildContext&) -> engine::WidgetRef {
    return engine::Builder({.builder = [s, kind, pickFile, executor](engine::BuildContext& inner) -> engine::WidgetRef {
      return CustomerIssueForm({.server = s,
                                .kind = kind,
                                .pickFile = pickFile,
                                .onClose = [&inner](std::optional<std::int64_t> id) {
                                  kit::closeDialogRouteOf(inner, std::any(id));
                                },
                                .executor = executor});
    }});
  };
  const auto route = kit::showDialog(
      std::move(builder), context, kit::ShowDialogOptions{.barrierColor = engine::Color(0x99000000), .barrierDismissible = false});
  auto result = co_await route->result<std::optional<std::int64_t>>();
  co_return result ? *result : std::nullopt;
}

}  // namespace tarvik
