#include "app/customer/account/customer_feedback.hpp"

#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/customer/account/customer_image_header.hpp"
#include "app/design/components/display/chip.hpp"
#include "app/design/components/form/select.hpp"
#include "app/design/components/form/text_field.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include "engine/editing/text_editing_value.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/image.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <nlohmann/json.hpp>

namespace tarvik {

namespace {

using FeedbackJson = nlohmann::ordered_json;

constexpr engine::Color kFeedbackBlue{0xFF5B8DEF};
constexpr engine::Color kFeedbackGrey{0xFF9AA0A6};
constexpr engine::Color kFeedbackOrange{0xFFF5A35C};
constexpr engine::Color kFeedbackLine{0xFF2E3238};
const std::string kFeedbackLoadFailed = "불러오지 못했습니다. 다시 시도해 주세요.";
const std::string kFeedbackSaveFailed = "저장하지 못했습니다. 연결과 권한을 확인하고 다시 시도해 주세요.";
const std::string kFeedbackNoImage = "이미지를 표시할 수 없습니다.";

engine::Key feedbackKey(std::string name) { return engine::ValueKey(std::move(name)); }

std::string feedbackTrimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

/// A member shown as text: texts as they are, anything else in its JSON form.
std::string feedbackShown(const FeedbackJson& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

std::string feedbackString(const FeedbackJson& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::int64_t feedbackId(const FeedbackJson& record) {
  auto it = record.find("id");
  return it != record.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

std::string statusLabel(const std::string& status) {
  if (status == "open") return "접수";
  if (status == "planned") return "개발 예정";
  if (status == "inProgress") return "개발 중";
  if (status == "done") return "완료";
  return {};
}

const char* const kFeedbackStatuses[] = {"open", "planned", "inProgress", "done"};

/// A JSON text of records (an array, or one object); throws when it is neither.
FeedbackJson decodeRecords(const FeedbackJson& reply, const char* key, bool single) {
  auto it = reply.find(key);
  if (it == reply.end() || !it->is_string()) throw std::runtime_error("feedback reply");
  auto decoded = FeedbackJson::parse(it->get<std::string>());
  if (single ? !decoded.is_object() : !decoded.is_array()) throw std::runtime_error("feedback reply");
  if (!single) {
    for (const auto& record : decoded) {
      if (!record.is_object()) throw std::runtime_error("feedback reply");
    }
  }
  return decoded;
}

class CustomerFeedbackState final : public engine::State<CustomerFeedback> {
 public:
  void initState() override {
    tasks_.emplace(widget().props.executor, "customer.feedback");
    load();
  }

  void didUpdateWidget(const CustomerFeedback& old) override {
    if (old.props.server != widget().props.server) {
      ++generation_;
      load();
    }
  }

  void dispose() override {
    ++generation_;
    weak_.invalidate();
    tasks_.reset();
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    engine::WidgetList column{
        engine::Padding(
            {.padding = engine::EdgeInsets::all(20),
             .child = engine::Wrap({.spacing = 12,
                                    .runSpacing = 12,
                                    .children = {button("customer.feedback.home", "🛠 함께 만드는 Tarvik", true,
                                                        [](CustomerFeedbackState& s) {
                                                          s.comment_.setText("");
                                                          s.load();
                                                        }),
                                                 button("customer.feedback.bug", "🐞 버그 보고", false,
                                                        [](CustomerFeedbackState& s) { s.create("bug"); }),
                                                 button("customer.feedback.improvement", "🌱 개선 제안", false,
                                                        [](CustomerFeedbackState& s) { s.create("improvement"); })}})}),
        engine::SizedBox({.height = 1, .child = engine::ColoredBox({.color = kFeedbackLine})})};
    if (busy_) {
      column.push_back(engine::SizedBox({.key = feedbackKey("customer.feedback.progress"),
                                         .height = 2,
                                         .child = engine::ColoredBox({.color = kFeedbackBlue})}));
    }
    if (error_) {
      column.push_back(engine::Padding(
          {.padding = engine::EdgeInsets::fromLTRB(24, 12, 24, 0),
           .child = engine::Row({.spacing = 12,
                                 .children = {engine::Flexible({.child = engine::KeyedSubtree(
                                                                    {.key = feedbackKey("customer.feedback.error"),
                                                                     .child = customerText(*error_, {.color = kFeedbackOrange})})}),
                                              button("customer.feedback.retry", "다시 불러오기", true,
                                                     [](CustomerFeedbackState& s) { s.reloadCurrent(); }, true)}})}));
    }
    column.push_back(engine::Expanded({.child = engine::SingleChildScrollView(
                                           {.child = engine::Center({.child = engine::ConstrainedBox(
                                                                         {.constraints = engine::BoxConstraints{.maxWidth = 1000},
                                                                          .child = engine::Padding(
                                                                              {.padding = engine::EdgeInsets::all(24),
                                                                               .child = selected_ ? detail() : list()})})})})}));
    return engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .children = std::move(column)});
  }

 private:
  using Action = void (*)(CustomerFeedbackState&);

  /// A button that calls the service: disabled while busy.
  engine::WidgetRef button(std::string key, std::string label, bool quiet, Action action, bool always = false) {
    std::function<void()> pressed;
    if (!busy_ || always) {
      pressed = [weak = weak_.weak(), action] {
        if (weak && !weak->busy_) action(*weak);
      };
    }
    return CustomerButton({.key = feedbackKey(std::move(key)),
                           .label = std::move(label),
                           .onPressed = std::move(pressed),
                           .quiet = quiet,
                           .height = 36});
  }

  template <class F>
  std::function<void()> whenIdle(F action) {
    if (busy_) return {};
    return [weak = weak_.weak(), action] {
      if (weak && !weak->busy_) action(*weak);
    };
  }

  // --- list ---

  engine::WidgetRef list() {
    engine::WidgetList children{
        customerText("버그 · 개선 제안", {.height = 1.3, .size = 28, .weight = engine::FontWeight::w700}),
        engine::SizedBox({.height = 8}),
        customerText("추천으로 우선순위를 함께 정해 주세요. 상위 이슈를 검토해 개발 대상으로 선정합니다.", {.color = kFeedbackGrey}),
        engine::SizedBox({.height = 24}),
        filters(),
        engine::SizedBox({.height = 12}),
        searchField(),
        engine::SizedBox({.height = 20})};
    if (items_.empty() && !busy_ && !error_) {
      children.push_back(engine::Center({.child = customerText("아직 이슈가 없습니다. 첫 의견을 남겨 주세요.", {.color = kFeedbackGrey})}));
    }
    for (const auto& item : items_) children.push_back(row(item));
    const int page = offset_ / CustomerFeedback::kPageSize + 1;
    children.push_back(engine::Padding(
        {.padding = engine::EdgeInsets::only(0, 12),
         .child = engine::Row({.mainAxisAlignment = engine::MainAxisAlignment::center,
                               .spacing = 16,
                               .children = {CustomerButton({.key = feedbackKey("customer.feedback.previous"),
                                                            .label = "이전",
                                                            .onPressed = offset_ == 0 ? std::function<void()>{}
                                                                                      : whenIdle([](CustomerFeedbackState& s) {
                                                                                          s.offset_ -= CustomerFeedback::kPageSize;
                                                                                          s.load();
                                                                                        }),
                                                            .quiet = true,
                                                            .height = 36}),
                                            engine::KeyedSubtree({.key = feedbackKey("customer.feedback.page"),
                                                                  .child = customerText(std::to_string(page))}),
                                            CustomerButton({.key = feedbackKey("customer.feedback.next"),
                                                            .label = "다음",
                                                            .onPressed = !hasMore_ ? std::function<void()>{}
                                                                                   : whenIdle([](CustomerFeedbackState& s) {
                                                                                       s.offset_ += CustomerFeedback::kPageSize;
                                                                                       s.load();
                                                                                     }),
                                                            .quiet = true,
                                                            .height = 36})}})}));
    return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                           .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                           .children = std::move(children)});
  }

  engine::WidgetRef chip(std::string key, std::string label, bool selected, std::function<void(CustomerFeedbackState&)> change) {
    std::function<void()> pressed;
    if (!busy_) {
      pressed = [weak = weak_.weak(), change] {
        if (!weak || weak->busy_) return;
        change(*weak);
        weak->filter();
      };
    }
    return kit::Chip({.key = feedbackKey(std::move(key)),
                      .label = std::move(label),
                      .onPressed = std::move(pressed),
                      .enabled = !busy_,
                      .selected = selected});
  }

  engine::WidgetRef filters() {
    std::vector<CoreSelectItem<std::string>> statuses{{"", "모든 상태"}};
    for (const char* status : kFeedbackStatuses) statuses.push_back({status, statusLabel(status)});
    auto statusChanged = [weak = weak_.weak()](const std::string& value) {
      if (!weak || weak->busy_) return;
      weak->status_ = value;
      weak->filter();
    };
    auto orderChanged = [weak = weak_.weak()](const std::string& value) {
      if (!weak || weak->busy_) return;
      weak->newest_ = value == "newest";
      weak->filter();
    };
    return engine::Wrap(
        {.spacing = 8,
         .runSpacing = 8,
         .crossAxisAlignment = engine::WrapCrossAlignment::center,
         .children = {chip("customer.feedback.kind.all", "전체", kind_.empty(), [](CustomerFeedbackState& s) { s.kind_.clear(); }),
                      chip("customer.feedback.kind.improvement", "개선 제안", kind_ == "improvement",
                           [](CustomerFeedbackState& s) { s.kind_ = "improvement"; }),
                      chip("customer.feedback.kind.bug", "버그", kind_ == "bug", [](CustomerFeedbackState& s) { s.kind_ = "bug"; }),
                      chip("customer.feedback.mine", "내 이슈", mine_, [](CustomerFeedbackState& s) { s.mine_ = !s.mine_; }),
                      engine::SizedBox({.width = 160,
                                        .child = kit::Select<std::string>({.key = feedbackKey("customer.feedback.status"),
                                                                           .items = std::move(statuses),
                                                                           .value = status_,
                                                                           .size = CoreSelectSize::sm,
                                                                           .enabled = !busy_,
                                                                           .onChanged = statusChanged})}),
                      engine::SizedBox({.width = 130,
                                        .child = kit::Select<std::string>(
                                            {.key = feedbackKey("customer.feedback.order"),
                                             .items = {{"votes", "추천순"}, {"newest", "최신순"}},
                                             .value = std::string(newest_ ? "newest" : "votes"),
                                             .size = CoreSelectSize::sm,
                                             .enabled = !busy_,
                                             .onChanged = orderChanged})})}});
  }

  engine::WidgetRef searchField() {
    auto submit = [weak = weak_.weak()](const std::string&) {
      if (weak && !weak->busy_) weak->filter();
    };
    return engine::Row(
        {.spacing = 8,
         .children = {engine::Expanded({.child = kit::TextField({.key = feedbackKey("customer.feedback.search"),
                                                                 .controller = &search_,
                                                                 .enabled = !busy_,
                                                                 .maxLength = 120,
                                                                 .hintText = std::string("이슈 제목 검색"),
                                                                 .prefix = customerText("🔍", {.color = kFeedbackGrey}),
                                                                 .onSubmitted = submit})}),
                      CustomerButton({.key = feedbackKey("customer.feedback.search-go"),
                                      .label = "→ 검색",
                                      .onPressed = whenIdle([](CustomerFeedbackState& s) { s.filter(); }),
                                      .height = 36})}});
  }

  engine::WidgetRef row(const FeedbackJson& item) {
    const auto id = feedbackId(item);
    auto open = whenIdle([id](CustomerFeedbackState& s) {
      s.comment_.setText("");
      s.load(id);
    });
    return engine::Padding(
        {.padding = engine::EdgeInsets::symmetric(0, 12),
         .child = engine::Row(
             {.crossAxisAlignment = engine::CrossAxisAlignment::start,
              .spacing = 16,
              .children = {vote(item),
                           engine::Expanded({.child = engine::GestureDetector(
                                                 {.key = feedbackKey("customer.feedback.row." + std::to_string(id)),
                                                  .onTap = std::move(open),
                                                  .behavior = engine::HitTestBehavior::opaque,
                                                  .child = engine::Column(
                                                      {.mainAxisSize = engine::MainAxisSize::min,
                                                       .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                       .spacing = 8,
                                                       .children = {customerText("#" + std::to_string(id) + "  " +
                                                                                     feedbackString(item, "title"),
                                                                                 {.size = 18, .weight = engine::FontWeight::w600}),
                                                                    metadata(item)}})})})}})});
  }

  engine::WidgetRef vote(const FeedbackJson& issue) {
    const auto id = feedbackId(issue);
    const bool voted = issue.value("voted", false) == true;
    return engine::SizedBox({.width = 104, .child = engine::Column(
        {.mainAxisSize = engine::MainAxisSize::min,
         .spacing = 2,
         .children = {CustomerButton({.key = feedbackKey("customer.feedback.vote." + std::to_string(id)),
                                      .label = voted ? "👍 추천 취소" : "👍 추천",
                                      .onPressed = whenIdle([id, voted](CustomerFeedbackState& s) {
                                        s.mutate("vote", FeedbackJson{{"issueId", id}, {"enabled", !voted}});
                                      }),
                                      .primary = voted,
                                      .height = 32,
                                      .expand = true}),
                      customerText(feedbackShown(issue, "votes"), {.size = 18, .weight = engine::FontWeight::w700})}})});
  }

  engine::WidgetRef metadata(const FeedbackJson& issue) {
    const bool bug = feedbackString(issue, "kind") == "bug";
    return engine::Wrap({.spacing = 10,
                         .runSpacing = 8,
                         .children = {customerText(bug ? "🐞 버그" : "🌱 개선 제안", {.size = 13}),
                                      customerText(statusLabel(feedbackString(issue, "status")), {.color = kFeedbackBlue, .size = 13}),
                                      customerText(feedbackShown(issue, "author") + " · " +
                                                       CustomerFeedback::shownDate(feedbackString(issue, "createdAt")),
                                                   {.color = kFeedbackGrey, .size = 13})}});
  }

  // --- detail ---

  engine::WidgetRef detail() {
    const FeedbackJson& issue = *selected_;
    const auto id = feedbackId(issue);
    const bool bug = feedbackString(issue, "kind") == "bug";
    engine::WidgetList children{
        engine::Align({.alignment = engine::Alignment::centerLeft(),
                       .child = CustomerButton({.key = feedbackKey("customer.feedback.back"),
                                                .label = "← 목록으로",
                                                .onPressed = whenIdle([](CustomerFeedbackState& s) { s.load(); }),
                                                .quiet = true,
                                                .height = 36})}),
        engine::SizedBox({.height = 12}),
        engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                     .spacing = 16,
                     .children = {vote(issue),
                                  engine::Expanded({.child = engine::Column(
                                                        {.mainAxisSize = engine::MainAxisSize::min,
                                                         .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                         .spacing = 12,
                                                         .children = {customerText("#" + std::to_string(id) + "  " +
                                                                                       feedbackString(issue, "title"),
                                                                                   {.height = 1.3, .size = 28,
                                                                                    .weight = engine::FontWeight::w700}),
                                                                      metadata(issue)}})})}})};
    if (admin_) {
      std::vector<CoreSelectItem<std::string>> statuses;
      for (const char* status : kFeedbackStatuses) statuses.push_back({status, statusLabel(status)});
      auto changed = [weak = weak_.weak(), id](const std::string& status) {
        if (weak) weak->mutate("setStatus", FeedbackJson{{"issueId", id}, {"status", status}});
      };
      children.push_back(engine::SizedBox({.height = 20}));
      children.push_back(engine::Wrap({.spacing = 12,
                                       .runSpacing = 12,
                                       .crossAxisAlignment = engine::WrapCrossAlignment::center,
                                       .children = {customerText("개발 대상 · 진행 상태"),
                                                    engine::SizedBox({.width = 160,
                                                                      .child = kit::Select<std::string>(
                                                                          {.key = feedbackKey("customer.feedback.set-status"),
                                                                           .items = std::move(statuses),
                                                                           .value = feedbackString(issue, "status"),
                                                                           .size = CoreSelectSize::sm,
                                                                           .enabled = !busy_,
                                                                           .onChanged = changed})})}}));
    }
    section(children, bug ? "어떤 문제가 발생했나요?" : "어떤 개선을 원하시나요?", feedbackString(issue, "description"));
    if (const auto reason = feedbackString(issue, "reason"); !reason.empty()) {
      section(children, bug ? "기대했던 동작" : "어떤 도움이 되나요?", reason);
    }
    if (const auto steps = feedbackString(issue, "steps"); !steps.empty()) section(children, "재현 방법", steps);
    if (auto shot = issue.find("screenshot"); shot != issue.end() && !shot->is_null()) {
      children.push_back(engine::SizedBox({.height = 24}));
      children.push_back(screenshot(shot->is_string() ? shot->get<std::string>() : std::string()));
    }
    children.push_back(engine::SizedBox({.height = 36}));
    children.push_back(customerText("댓글", {.size = 22, .weight = engine::FontWeight::w700}));
    for (const auto& comment : comments_) {
      children.push_back(engine::Padding(
          {.padding = engine::EdgeInsets::symmetric(0, 16),
           .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                    .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                    .spacing = 6,
                                    .children = {customerText(feedbackShown(comment, "author") + " · " +
                                                                  CustomerFeedback::shownDate(feedbackString(comment, "createdAt")),
                                                              {.color = kFeedbackGrey, .size = 13}),
                                                 customerText(feedbackString(comment, "body"))}})}));
    }
    if (hasMore_) {
      children.push_back(engine::Align(
          {.alignment = engine::Alignment::centerLeft(),
           .child = CustomerButton({.key = feedbackKey("customer.feedback.more-comments"),
                                    .label = "댓글 더 보기",
                                    .onPressed = whenIdle([id](CustomerFeedbackState& s) { s.load(id, true); }),
                                    .quiet = true,
                                    .height = 36})}));
    }
    children.push_back(engine::SizedBox({.height = 16}));
    children.push_back(kit::TextField({.key = feedbackKey("customer.feedback.comment"),
                                       .controller = &comment_,
                                       .enabled = !busy_,
                                       .maxLength = 5000,
                                       .maxLines = 6,
                                       .minLines = 2,
                                       .hintText = std::string("의견을 남겨 주세요")}));
    children.push_back(engine::SizedBox({.height = 8}));
    children.push_back(engine::Align(
        {.alignment = engine::Alignment::centerRight(),
         .child = CustomerButton({.key = feedbackKey("customer.feedback.send-comment"),
                                  .label = "댓글 등록",
                                  .onPressed = whenIdle([id](CustomerFeedbackState& s) {
                                    const auto body = feedbackTrimmed(s.comment_.text());
                                    if (body.empty()) return;
                                    s.mutate("comment", FeedbackJson{{"issueId", id}, {"body", body}},
                                             [](CustomerFeedbackState& t) { t.comment_.setText(""); });
                                  }),
                                  .primary = true,
                                  .height = 36})}));
    return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                           .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                           .children = std::move(children)});
  }

  static void section(engine::WidgetList& children, std::string heading, std::string text) {
    children.push_back(engine::SizedBox({.height = 24}));
    children.push_back(customerText(std::move(heading), {.size = 18, .weight = engine::FontWeight::w600}));
    children.push_back(engine::SizedBox({.height = 8}));
    children.push_back(customerText(std::move(text)));
  }

  /// Pictures come from other customers: only a PNG or JPEG whose header allows at most
  /// 40 megapixels reaches the decoder.
  engine::WidgetRef screenshot(const std::string& encoded) {
    auto unavailable = [] {
      return engine::WidgetRef(engine::KeyedSubtree(
          {.key = feedbackKey("customer.feedback.no-image"), .child = customerText(kFeedbackNoImage, {.color = kFeedbackGrey})}));
    };
    auto bytes = decodeCustomerBase64(encoded);
    if (!bytes || !customerImageDecodable(*bytes)) return unavailable();
    return engine::ImageView({.key = feedbackKey("customer.feedback.screenshot"),
                              .source = engine::ImageSource::memory(std::vector<std::uint8_t>(bytes->begin(), bytes->end())),
                              .height = 320,
                              .fit = engine::BoxFit::contain,
                              .errorBuilder = [unavailable](engine::BuildContext&, const std::string&) { return unavailable(); }});
  }

  // --- calls ---

  void filter() {
    offset_ = 0;
    load();
  }

  void reloadCurrent() {
    if (selected_) {
      load(feedbackId(*selected_));
    } else {
      load();
    }
  }

  void load(std::optional<std::int64_t> issue = std::nullopt, bool append = false) {
    if (!tasks_ || !widget().props.server) return;
    const auto generation = ++generation_;
    setState([&] {
      busy_ = true;
      error_.reset();
    });
    FeedbackJson body;
    std::string method;
    if (issue) {
      method = "detail";
      body = FeedbackJson{{"issueId", *issue}, {"commentOffset", append ? static_cast<std::int64_t>(comments_.size()) : 0}};
    } else {
      method = "list";
      body = FeedbackJson{{"kind", kind_},   {"status", status_}, {"search", feedbackTrimmed(search_.text())},
                          {"mine", mine_},   {"newest", newest_}, {"offset", offset_}};
    }
    tasks_->spawn(runLoad(weak_.weak(), widget().props.server, std::move(method), std::move(body), generation, append));
  }

  static awaitable<void> runLoad(platform::WeakPtr<CustomerFeedbackState> self, CustomerServerService* server,
                                 std::string method, FeedbackJson body, std::uint64_t generation, bool append) {
    std::optional<FeedbackJson> reply;
    try {
      reply = co_await server->feedback(method, std::move(body));
    } catch (const std::exception&) {
      reply.reset();
    }
    if (!self || self->generation_ != generation) co_return;
    self->applyLoad(method == "detail", reply, append);
  }

  void applyLoad(bool detail, const std::optional<FeedbackJson>& reply, bool append) {
    setState([&] {
      busy_ = false;
      try {
        if (!reply || !reply->is_object()) throw std::runtime_error("feedback reply");
        if (detail) {
          auto issue = decodeRecords(*reply, "issue", true);
          auto comments = decodeRecords(*reply, "comments", false);
          std::vector<FeedbackJson> next = append ? comments_ : std::vector<FeedbackJson>{};
          for (auto& comment : comments) next.push_back(std::move(comment));
          selected_ = std::move(issue);
          comments_ = std::move(next);
        } else {
          auto items = decodeRecords(*reply, "items", false);
          items_.assign(items.begin(), items.end());
          selected_.reset();
          comments_.clear();
        }
        admin_ = CustomerFeedback::replyFlag(*reply, "isAdmin");
        hasMore_ = CustomerFeedback::replyFlag(*reply, "hasMore");
      } catch (const std::exception&) {
        error_ = kFeedbackLoadFailed;
      }
    });
  }

  void mutate(std::string method, FeedbackJson body, Action onSuccess = nullptr) {
    if (busy_ || !tasks_) return;
    setState([&] {
      busy_ = true;
      error_.reset();
    });
    tasks_->spawn(runMutate(weak_.weak(), widget().props.server, std::move(method), std::move(body), onSuccess));
  }

  static awaitable<void> runMutate(platform::WeakPtr<CustomerFeedbackState> self, CustomerServerService* server,
                                   std::string method, FeedbackJson body, Action onSuccess) {
    bool done = false;
    try {
      co_await server->feedback(method, std::move(body));
      done = true;
    } catch (const std::exception&) {
      done = false;
    }
    if (!self) co_return;
    if (!done) {
      self->setState([&] {
        self->busy_ = false;
        self->error_ = kFeedbackSaveFailed;
      });
      co_return;
    }
    if (onSuccess) onSuccess(*self);
    // The reload owns the busy flag from here.
    self->reloadCurrent();
  }

  void create(std::string kind) {
    const auto& opener = widget().props.showIssueForm;
    if (!opener || !tasks_ || !widget().props.server) return;
    tasks_->spawn(runCreate(weak_.weak(), opener, &context(), widget().props.server, std::move(kind)));
  }

  static awaitable<void> runCreate(platform::WeakPtr<CustomerFeedbackState> self, CustomerFeedback::IssueFormOpener opener,
                                   engine::BuildContext* context, CustomerServerService* server, std::string kind) {
    auto created = co_await opener(*context, *server, std::move(kind));
    if (!self || !created) co_return;
    self->comment_.setText("");
    self->load(*created);
  }

  engine::TextEditingController search_;
  engine::TextEditingController comment_;
  std::uint64_t generation_ = 0;
  std::vector<FeedbackJson> items_;
  std::vector<FeedbackJson> comments_;
  std::optional<FeedbackJson> selected_;
  std::string kind_;
  std::string status_;
  bool mine_ = false;
  bool newest_ = false;
  bool busy_ = false;
  bool admin_ = false;
  bool hasMore_ = false;
  std::optional<std::string> error_;
  std::int64_t offset_ = 0;
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<CustomerFeedbackState> weak_{this};
};

}  // namespace

bool CustomerFeedback::replyFlag(const nlohmann::ordered_json& reply, const char* key) {
  auto it = reply.find(key);
  return it != reply.end() && it->is_string() && it->get<std::string>() == "true";
}

std::string CustomerFeedback::shownDate(const std::string& createdAt) { return createdAt.substr(0, 10); }

std::unique_ptr<engine::StateBase> CustomerFeedback::createState() const {
  return std::make_unique<CustomerFeedbackState>();
}

}  // namespace tarvik
