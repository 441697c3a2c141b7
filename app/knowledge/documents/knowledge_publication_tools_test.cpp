#include "app/knowledge/documents/knowledge_publication_tools.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/form/checkbox.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/theme/selectable_text.hpp"
#include "app/knowledge/documents/knowledge_documents_test_support.hpp"
#include "app/views/tarvik_toast.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/text.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/wait_list.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace tarvik {
namespace knowledge_publication_tools_test {

using namespace knowledge_documents_test;
using namespace std::chrono_literals;
using State = KnowledgePublicationState;

const std::string kWorkspace(48, 'a');
const std::string kDraftKey(48, 'd');
const std::string kAddress = "https://cloud.example:8443/desktop/knowledge/" + std::string(48, 'c');

// A port whose replies are scripted per call; a held port keeps its calls waiting.
class ScriptedPort final : public KnowledgePublicationPort {
 public:
  using Step = std::function<State()>;
  bool isCurrent() const override { return true; }
  awaitable<State> load() override { return next(loads); }
  awaitable<State> prepare(std::string, std::vector<KnowledgePublicationDocument> documents, std::int64_t,
                           std::string) override {
    prepared.push_back(std::move(documents));
    return next(prepares);
  }
  awaitable<State> publish(std::int64_t, std::string) override { return next(publishes); }
  awaitable<State> revoke(std::int64_t) override { return next(revokes); }
  awaitable<bool> open(std::string uri) override {
    opened.push_back(std::move(uri));
    co_return true;
  }
  awaitable<void> copy(std::string uri) override {
    copied.push_back(std::move(uri));
    co_return;
  }
  void close() override {}

  void release() {
    hold = false;
    released.notifyAll();
  }

  bool hold = false;
  std::deque<Step> loads, prepares, publishes, revokes;
  std::vector<std::vector<KnowledgePublicationDocument>> prepared;
  std::vector<std::string> opened, copied;

 private:
  awaitable<State> next(std::deque<Step>& queue) {
    while (hold) co_await released.wait();
    if (queue.empty()) throw std::runtime_error("unscripted");
    Step step = std::move(queue.front());
    queue.pop_front();
    co_return step();
  }
  platform::WaitList released;
};

ScriptedPort::Step returns(State s) {
  return [s] { return s; };
}
ScriptedPort::Step fails() {
  return []() -> State { throw std::runtime_error("lost"); };
}

KnowledgeDocument document(std::string path, std::string title, std::string content) {
  return {.path = std::move(path), .title = std::move(title), .content = std::move(content)};
}

std::shared_ptr<const std::vector<KnowledgeDocument>> library() {
  return std::make_shared<const std::vector<KnowledgeDocument>>(std::vector<KnowledgeDocument>{
      document("README.md", "제품 개요", "# 제품 개요\n\n문의: shop@example.com"),
      document("docs/flows.md", "결제 워크플로", "# 결제 워크플로\n\n1. 장바구니\n2. 결제"),
      document("docs/questions.md", "열린 질문", "# 열린 질문\n\n- [ ] 결제 한도는?"),
      document("notes.txt", "메모", "마크다운이 아니에요"),
  });
}

State base(std::int64_t version) {
  return State{.userId = "u1", .workspaceId = kWorkspace, .projectId = "project_identity_01", .version = version};
}

KnowledgePublicationSnapshot snapshot(bool withIds) {
  KnowledgePublicationSnapshot s{.projectName = "주문 앱", .redactions = 2};
  s.documents.push_back({.id = withIds ? std::optional<std::string>("README.md") : std::nullopt,
                         .title = "제품 개요",
                         .content = "# 제품 개요\n\n문의: [가림]"});
  s.documents.push_back({.id = withIds ? std::optional<std::string>("docs/flows.md") : std::nullopt,
                         .title = "결제 워크플로",
                         .content = "# 결제 워크플로\n\n1. 장바구니\n2. 결제"});
  return s;
}

State withDraft(std::int64_t version, const platform::FakeClock& clock) {
  State s = base(version);
  s.draftKey = kDraftKey;
  s.draftExpiresAt = DateTime{std::chrono::time_point_cast<std::chrono::microseconds>(clock.wallNow() + 1h), true};
  s.draft = snapshot(true);
  return s;
}

State publicAt(std::int64_t version) {
  State s = base(version);
  s.publicUrl = kAddress;
  s.published = snapshot(false);
  return s;
}

struct Harness {
  explicit Harness(engine::WidgetTester& tester) : t(tester) {}

  engine::WidgetRef tools(std::shared_ptr<const std::vector<KnowledgeDocument>> documents = library()) {
    return KnowledgePublicationTools({.port = port,
                                      .documents = std::move(documents),
                                      .projectName = "주문 앱",
                                      .builder = [](engine::WidgetRef button, engine::WidgetRef notice) {
                                        engine::WidgetList children{button};
                                        if (notice) children.push_back(notice);
                                        return engine::Align(
                                            {.alignment = engine::Alignment::topLeft(),
                                             .child = engine::Padding(
                                                 {.padding = engine::EdgeInsets::all(16),
                                                  .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                                           .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                                           .spacing = 12,
                                                                           .children = std::move(children)})})});
                                      }});
  }

  void show(double scale = 1.0) {
    t.pumpWidget(app(tools(), scale));
    settle();
  }

  void settle() {
    for (int i = 0; i < 4; ++i) {
      t.runAsync([] { return true; });
      t.pump(50ms);
    }
    t.pumpAndSettle();
  }

  void tap(const std::string& name) {
    t.tap(byKey(name));
    settle();
  }

  bool enabled(const std::string& name) const { return t.widget<kit::Button>(byKey(name)).props.onPressed != nullptr; }
  std::string label(const std::string& name) const {
    const auto found = t.findAll(engine::find::byPredicate([&](const engine::Widget& w) {
      const auto* button = dynamic_cast<const kit::Button*>(&w);
      return button && button->key() == engine::Key(engine::ValueKey(name));
    }));
    if (found.empty()) return "";
    const auto& button = static_cast<const kit::Button&>(found.front()->widget());
    return static_cast<const engine::Text&>(*button.props.child).props.text;
  }
  std::optional<std::string> noticeTitle() const {
    if (!t.exists(byKey("knowledge.publish.notice"))) return std::nullopt;
    return t.widget<views::TarvikToast>(byKey("knowledge.publish.notice")).props.title;
  }
  std::string noticeMessage() const {
    return t.widget<views::TarvikToast>(byKey("knowledge.publish.notice")).props.message.value_or("");
  }
  std::string address() const {
    return t.widget<kit::TextField>(byKey("knowledge.publish.url")).props.controller->text();
  }

  // Opens the dialog on version 3, prepares and accepts the draft.
  void review() {
    port->loads.push_back(returns(base(3)));
    port->loads.push_back(returns(base(3)));
    show();
    tap("knowledge.publish.open");
    port->prepares.push_back(returns(withDraft(4, t.clock())));
    tap("knowledge.publish.confirm");
  }

  engine::WidgetTester& t;
  std::shared_ptr<ScriptedPort> port = std::make_shared<ScriptedPort>();
};

TEST(KnowledgePublicationTools, CandidatesMarkOpenQuestionsAndDropWhatCannotBeSent) {
  const auto candidates = KnowledgePublicationTools::candidatesOf(*library());
  std::vector<std::pair<std::string, bool>> got;
  for (const auto& c : candidates) got.emplace_back(*c.id, c.internalRecommended);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, bool>>{
                     {"README.md", false}, {"docs/flows.md", false}, {"docs/questions.md", true}}));
  EXPECT_TRUE(KnowledgePublicationTools::candidatesOf({document("a.md", "  ", "본문"), document("../b.md", "B", "본문")})
                  .empty());
}

TEST(KnowledgePublicationTools, WithoutPortOrPublishableDocumentsTheButtonIsDisabled) {
  engine::ReducedMotion::Scope motion(true);
  for (const bool withPort : {false, true}) {
    engine::WidgetTester t({900, 600});
    Harness h(t);
    if (!withPort) h.port.reset();
    auto documents = withPort ? std::make_shared<const std::vector<KnowledgeDocument>>(
                                    std::vector<KnowledgeDocument>{document("notes.txt", "메모", "본문")})
                              : library();
    t.pumpWidget(app(h.tools(documents)));
    h.settle();
    EXPECT_EQ(h.label("knowledge.publish.open"), "게시");
    EXPECT_FALSE(h.enabled("knowledge.publish.open"));
    EXPECT_FALSE(h.noticeTitle());
  }
}

TEST(KnowledgePublicationTools, PublishesThroughTheReviewAndAnnouncesTheAddress) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({1000, 800});
  Harness h(t);
  h.port->loads.push_back(returns(base(3)));
  h.port->loads.push_back(returns(base(3)));
  h.show();
  EXPECT_TRUE(h.enabled("knowledge.publish.open"));
  h.tap("knowledge.publish.open");
  // The open questions start unchecked, with the note.
  EXPECT_FALSE(*t.widget<kit::Checkbox>(byKey("knowledge.publish.select.docs/questions.md")).props.value);
  EXPECT_TRUE(*t.widget<kit::Checkbox>(byKey("knowledge.publish.select.README.md")).props.value);
  EXPECT_TRUE(t.exists(engine::find::text("내부 전용 권장")));
  EXPECT_EQ(h.address(), "");
  EXPECT_EQ(h.label("knowledge.publish.confirm"), "2편 검토");

  h.port->prepares.push_back(returns(withDraft(4, t.clock())));
  h.tap("knowledge.publish.confirm");
  ASSERT_EQ(h.port->prepared.size(), 1u);
  EXPECT_EQ(h.port->prepared[0].size(), 2u);
  EXPECT_TRUE(t.exists(engine::find::text("가림 2건 · 2편")));
  EXPECT_EQ(t.widget<kit::SelectableText>(byKey("knowledge.publish.review.README.md")).props.text,
            "# 제품 개요\n\n문의: [가림]");

  h.tap("knowledge.publish.review.accept");
  EXPECT_EQ(h.label("knowledge.publish.confirm"), "2편 게시");
  h.port->publishes.push_back(returns(publicAt(5)));
  h.tap("knowledge.publish.confirm");
  EXPECT_FALSE(t.exists(byKey("knowledge.publish.confirm")));
  EXPECT_EQ(h.noticeTitle(), "문서 묶음을 게시했어요");
  EXPECT_EQ(h.noticeMessage(), "cloud.example:8443/desktop/knowledge/" + std::string(48, 'c') + " · 2편 · 가림 2건");
  EXPECT_EQ(h.label("knowledge.publish.copy"), "주소 복사");
  h.tap("knowledge.publish.copy");
  EXPECT_EQ(h.port->copied, std::vector<std::string>{kAddress});
  EXPECT_EQ(h.label("knowledge.publish.copy"), "복사됨");
  h.tap("knowledge.publish.open-public");
  EXPECT_EQ(h.port->opened, std::vector<std::string>{kAddress});

  // The address field shows the address without its scheme.
  h.port->loads.push_back(returns(publicAt(5)));
  h.tap("knowledge.publish.open");
  EXPECT_EQ(h.address(), "cloud.example:8443/desktop/knowledge/" + std::string(48, 'c'));
  EXPECT_TRUE(t.exists(byKey("knowledge.publish.revoke")));
}

TEST(KnowledgePublicationTools, ABusyDialogCannotBeClosed) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({1000, 800});
  Harness h(t);
  h.port->loads.push_back(returns(base(3)));
  h.port->loads.push_back(returns(base(3)));
  h.show();
  h.tap("knowledge.publish.open");
  h.port->hold = true;
  h.port->prepares.push_back(returns(withDraft(4, t.clock())));
  h.tap("knowledge.publish.confirm");
  EXPECT_EQ(h.label("knowledge.publish.confirm"), "처리 중…");
  EXPECT_FALSE(t.exists(byKey("knowledge.publish.close")));
  EXPECT_FALSE(h.enabled("knowledge.publish.cancel"));
  h.port->release();
  h.settle();
  h.tap("knowledge.publish.review.back");
  EXPECT_TRUE(t.exists(byKey("knowledge.publish.close")));
  h.tap("knowledge.publish.cancel");
  EXPECT_FALSE(t.exists(byKey("knowledge.publish.confirm")));
}

TEST(KnowledgePublicationTools, APendingOutcomeIsSettledFromTheButton) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({1000, 800});
  Harness h(t);
  h.review();
  h.tap("knowledge.publish.review.accept");
  h.port->publishes.push_back(fails());
  h.port->loads.push_back(fails());
  h.tap("knowledge.publish.confirm");
  EXPECT_EQ(h.noticeTitle(), "게시 결과를 확인하지 못했어요");
  EXPECT_EQ(h.label("knowledge.publish.retry"), "같은 내용 다시 게시");
  EXPECT_EQ(h.label("knowledge.publish.open"), "게시 상태 확인");
  // Settling publishes the same draft again without opening the dialog.
  h.port->publishes.push_back(returns(publicAt(5)));
  h.tap("knowledge.publish.open");
  EXPECT_FALSE(t.exists(byKey("knowledge.publish.confirm")));
  EXPECT_EQ(h.noticeTitle(), "문서 묶음을 게시했어요");
  EXPECT_EQ(h.label("knowledge.publish.open"), "게시");
}

TEST(KnowledgePublicationTools, RevokingEmptiesTheAddress) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({1000, 800});
  Harness h(t);
  h.port->loads.push_back(returns(publicAt(5)));
  h.port->loads.push_back(returns(publicAt(5)));
  h.show();
  h.tap("knowledge.publish.open");
  h.tap("knowledge.publish.revoke");
  EXPECT_TRUE(t.exists(engine::find::text("기존 공개 주소에서 문서를 볼 수 없게 돼요. 다시 게시할 수 있어요.")));
  h.port->revokes.push_back(returns(base(6)));
  h.tap("knowledge.publish.revoke.confirm");
  EXPECT_EQ(h.noticeTitle(), "문서 묶음을 비공개로 전환했어요");
  EXPECT_FALSE(t.exists(byKey("knowledge.publish.revoke.confirm")));
  h.port->loads.push_back(returns(base(6)));
  h.tap("knowledge.publish.open");
  EXPECT_EQ(h.address(), "");
  EXPECT_FALSE(t.exists(byKey("knowledge.publish.revoke")));
}

TEST(KnowledgePublicationTools, ANewPortStartsOverAndTheCopiedMarkLastsUntilThen) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({1000, 800});
  Harness h(t);
  // The page rebuilds the view with its current port.
  engine::ValueNotifier<int> rebuilds(0);
  h.port->loads.push_back(returns(base(3)));
  h.port->loads.push_back(returns(base(3)));
  t.pumpWidget(app(engine::ListenableBuilder(
      {.listenable = &rebuilds, .builder = [&](engine::BuildContext&, const engine::WidgetRef&) { return h.tools(); }})));
  h.settle();
  h.tap("knowledge.publish.open");
  h.port->prepares.push_back(returns(withDraft(4, t.clock())));
  h.tap("knowledge.publish.confirm");
  h.tap("knowledge.publish.review.accept");
  h.port->publishes.push_back(returns(publicAt(5)));
  h.tap("knowledge.publish.confirm");
  h.tap("knowledge.publish.copy");
  EXPECT_EQ(h.label("knowledge.publish.copy"), "복사됨");
  // A later publication keeps the mark.
  h.port->loads.push_back(returns(publicAt(5)));
  h.tap("knowledge.publish.open");
  h.port->prepares.push_back([&] {
    State s = withDraft(6, t.clock());
    s.publicUrl = kAddress;
    s.published = snapshot(false);
    return s;
  });
  h.tap("knowledge.publish.confirm");
  h.tap("knowledge.publish.review.accept");
  h.port->publishes.push_back(returns(publicAt(7)));
  h.tap("knowledge.publish.confirm");
  EXPECT_EQ(h.noticeTitle(), "문서 묶음을 게시했어요");
  EXPECT_EQ(h.label("knowledge.publish.copy"), "복사됨");

  // Another port: a fresh controller, no notice, a closed dialog, a fresh load.
  h.port->loads.push_back(returns(publicAt(7)));
  h.tap("knowledge.publish.open");
  auto next = std::make_shared<ScriptedPort>();
  next->loads.push_back(returns(base(1)));
  h.port = next;
  rebuilds.setValue(1);
  h.settle();
  EXPECT_FALSE(h.noticeTitle());
  EXPECT_FALSE(t.exists(byKey("knowledge.publish.confirm")));
  EXPECT_TRUE(next->loads.empty());
  EXPECT_TRUE(h.enabled("knowledge.publish.open"));
}

// --- goldens ---------------------------------------------------------------------------

TEST(KnowledgePublicationToolsGolden, Faces) {
  engine::ReducedMotion::Scope motion(true);
  for (const double scale : {1.0, 1.25}) {
    {
      engine::WidgetTester t({1000, 860});
      Harness h(t);
      h.port->loads.push_back(returns(publicAt(5)));
      h.port->loads.push_back(returns(publicAt(5)));
      t.pumpWidget(app(h.tools(), scale));
      h.settle();
      h.tap("knowledge.publish.open");
      expectGolden(t, "publication_choosing", scale);
      h.tap("knowledge.publish.revoke");
      expectGolden(t, "publication_revoking", scale);
    }
    {
      engine::WidgetTester t({1000, 860});
      Harness h(t);
      h.port->loads.push_back(returns(base(3)));
      h.port->loads.push_back(returns(base(3)));
      t.pumpWidget(app(h.tools(), scale));
      h.settle();
      h.tap("knowledge.publish.open");
      h.port->prepares.push_back(returns(withDraft(4, t.clock())));
      h.tap("knowledge.publish.confirm");
      expectGolden(t, "publication_review", scale);
    }
  }
}

// Drives seven views, one to each notice, and draws them together.
TEST(KnowledgePublicationToolsGolden, Notices) {
  engine::ReducedMotion::Scope motion(true);
  for (const double scale : {1.0, 1.25}) {
    engine::WidgetTester t({1000, 920});
    std::vector<std::shared_ptr<ScriptedPort>> ports(7);
    const std::vector<bool> revoking{false, true, true, true, false, false, false};
    for (std::size_t i = 0; i < ports.size(); ++i) {
      ports[i] = std::make_shared<ScriptedPort>();
      const State start = revoking[i] ? publicAt(5) : base(3);
      ports[i]->loads.push_back(returns(start));
      ports[i]->loads.push_back(returns(start));
      if (!revoking[i]) ports[i]->prepares.push_back(returns(withDraft(4, t.clock())));
    }
    ports[0]->publishes.push_back(returns(publicAt(5)));
    ports[1]->revokes.push_back(returns(base(6)));
    ports[2]->revokes.push_back(fails());
    ports[2]->loads.push_back(returns(publicAt(5)));
    ports[3]->revokes.push_back(fails());
    ports[3]->loads.push_back(fails());
    ports[4]->publishes.push_back(fails());
    ports[4]->loads.push_back(returns(withDraft(4, t.clock())));
    ports[5]->publishes.push_back(fails());
    ports[5]->loads.push_back(fails());
    ports[6]->publishes.push_back(fails());
    ports[6]->loads.push_back(returns(base(7)));

    auto documents = library();
    engine::WidgetList views;
    for (std::size_t i = 0; i < ports.size(); ++i) {
      views.push_back(KnowledgePublicationTools(
          {.port = ports[i],
           .documents = documents,
           .projectName = "주문 앱",
           .builder = [](engine::WidgetRef button, engine::WidgetRef notice) -> engine::WidgetRef {
             engine::WidgetList children{button};
             if (notice) children.push_back(notice);
             return engine::SizedBox({.width = 460,
                                      .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                               .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                               .spacing = 8,
                                                               .children = std::move(children)})});
           }}));
    }
    t.pumpWidget(app(engine::Padding({.padding = engine::EdgeInsets::all(16),
                                      .child = engine::Wrap({.spacing = 24, .runSpacing = 16, .children = views})}),
                     scale));
    Harness h(t);
    h.settle();
    for (std::size_t i = 0; i < ports.size(); ++i) {
      const auto buttons = t.findAll(byKey("knowledge.publish.open"));
      ASSERT_EQ(buttons.size(), ports.size());
      t.tapAt(t.getRect(engine::find::byPredicate([&](const engine::Widget& w) { return &w == &buttons[i]->widget(); }))
                  .center());
      h.settle();
      if (revoking[i]) {
        h.tap("knowledge.publish.revoke");
        h.tap("knowledge.publish.revoke.confirm");
      } else {
        h.tap("knowledge.publish.confirm");
        h.tap("knowledge.publish.review.accept");
        h.tap("knowledge.publish.confirm");
      }
      ASSERT_FALSE(t.exists(byKey("knowledge.publish.dialog.scroll"))) << i;
    }
    std::vector<std::string> titles;
    for (engine::Element* e : t.findAll(byKey("knowledge.publish.notice"))) {
      titles.push_back(static_cast<const views::TarvikToast&>(e->widget()).props.title);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"문서 묶음을 게시했어요", "문서 묶음을 비공개로 전환했어요",
                                                "비공개로 전환하지 못했어요", "비공개 전환 결과를 확인하지 못했어요",
                                                "게시하지 못했어요", "게시 결과를 확인하지 못했어요",
                                                "다른 변경이 있어요. 새 내용을 확인해 주세요"}));
    expectGolden(t, "publication_notices", scale);
  }
}

}  // namespace knowledge_publication_tools_test
}  // namespace tarvik
