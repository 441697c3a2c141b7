#include "app/customer/apps/customer_knowledge_page.hpp"

#include "app/cloud/customer_errors.hpp"
#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/customer_session_store.hpp"
#include "app/cloud/in_memory_credential_vault.hpp"
#include "app/cloud/workspace/customer_field.hpp"
#include "app/cloud/workspace/customer_notice.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/form/checkbox.hpp"
#include "app/design/components/kuvo_app.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/services/clipboard.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace tarvik {
namespace customer_knowledge_page_test {

using engine::Size;
using engine::WidgetTester;
namespace find = engine::find;

engine::Finder byKey(const std::string& key) { return find::byKey(engine::ValueKey(key)); }

Json document(const std::string& id, const std::string& title, const std::string& content, bool outdated = false,
              bool published = false, const std::string& summary = "") {
  return {{"id", id}, {"title", title}, {"summary", summary}, {"content", content}, {"outdated", outdated}, {"published", published}};
}

/// A reply as the service sends it: texts only.
Json reply(const std::string& projectId, long long version, Json documents, const std::string& publicUrl = "",
           bool canWrite = true, const std::string& revision = "") {
  return {{"projectId", projectId},
          {"version", std::to_string(version)},
          {"canWrite", canWrite ? "true" : "false"},
          {"sourceRevisionId", revision},
          {"publicUrl", publicUrl},
          {"documents", documents.dump()}};
}

Json fourDocuments() {
  return Json::array({document("overview", "앱 소개", "동네 빵집이에요", false, true, "가게 소개"),
                      document("usage", "이용 안내", "주문은 앱에서", true, true),
                      document("rules", "운영 규칙", "  ", true),
                      document("staff", "직원용 안내", "오픈 준비", false, false, "직원만 봐요")});
}

/// A client whose every call is answered from a script, recording what was sent; nothing
/// leaves the process.
class ScriptedKnowledgeService final : public CustomerServerService {
 public:
  ScriptedKnowledgeService(platform::EventLoop& loop, platform::Clock& clock, InMemoryCredentialVault& vault)
      : CustomerServerService(environmentFor(loop, clock), std::make_unique<DesktopAnalyticsInstallationStore>(vault, kBase),
                              kBase, std::make_unique<DesktopCustomerSessionStore>(vault, kBase, CustomerSessionEntry::offline),
                              nullptr, std::make_unique<DesktopCustomerSessionStore>(vault, kBase, CustomerSessionEntry::pending),
                              std::make_unique<DesktopCustomerSessionStore>(vault, kBase, CustomerSessionEntry::session)) {}

  awaitable<Json> call(std::string endpoint, std::string method, Json body, CustomerCallOptions) override {
    // The client's own calls (analytics) are not the page's.
    if (endpoint != "customerKnowledge") co_return Json::object();
    sent.push_back({endpoint + "/" + method, body});
    if (answers.empty()) throw CustomerApiException(500);
    Json answer = std::move(answers.front());
    answers.pop_front();
    if (answer.is_string()) throw CustomerKnowledgeException(answer.get<std::string>());
    co_return answer;
  }

  struct Sent {
    std::string what;
    Json body;
  };
  std::vector<Sent> sent;
  /// Replies in order; a text is thrown as that refusal code.
  std::deque<Json> answers;

 private:
  static constexpr const char* kBase = "http://127.0.0.1:9/";
  static CustomerServiceEnvironment environmentFor(platform::EventLoop& loop, platform::Clock& clock) {
    CustomerServiceEnvironment environment;
    environment.executor = loop.executor();
    environment.clock = &clock;
    environment.loginPort = 0;
    return environment;
  }
};

class Knowledge : public ::testing::Test {
 protected:
  Knowledge() { views::registerTarvikIcons(); }
  ~Knowledge() override {
    tester_.pumpWidget(engine::SizedBox({}));
    tester_.loop().runUntilComplete(first_.dispose());
    tester_.loop().runUntilComplete(second_.dispose());
  }

  /// The page in the app root; a later call with another client hands it to the same page.
  void show(ScriptedKnowledgeService& server, double width = 1100, double height = 760) {
    tester_.host().setSize(Size{width, height}, 1.0);
    if (shown_) {
      server_.setValue(&server);
      tester_.pumpAndSettle();
      return;
    }
    shown_ = true;
    server_.setValue(&server);
    auto* current = &server_;
    tester_.pumpWidget(kit::KuvoApp(
        {.home = engine::ColoredBox(
             {.color = engine::Color(0xFF0D0F12u),
              .child = engine::ListenableBuilder(
                  {.listenable = current,
                   .builder = [current](engine::BuildContext&, const engine::WidgetRef&) -> engine::WidgetRef {
                     return CustomerKnowledgePage(
                         {.projectId = "p1", .projectName = "동네 빵집 앱", .server = current->value()});
                   }})}),
         .theme = views::TarvikTheme::dark(),
         .darkTheme = views::TarvikTheme::dark(),
         .themeMode = CoreThemeMode::dark}));
    tester_.pumpAndSettle();
  }
  void tapKey(const std::string& key) {
    tester_.tap(byKey(key));
    tester_.pumpAndSettle();
  }
  bool shows(const std::string& text) const { return tester_.exists(find::text(text)); }
  bool enabled(const std::string& key) const {
    return static_cast<bool>(tester_.widget<CustomerButton>(byKey(key)).props.onPressed);
  }
  std::string label(const std::string& key) const { return tester_.widget<CustomerButton>(byKey(key)).props.label; }
  std::string fieldText(const std::string& key) const {
    return tester_.widget<CustomerField>(byKey(key)).props.controller->text();
  }
  bool badge(const std::string& id, const std::string& text) const {
    const auto area = tester_.getRect(byKey("knowledge.badge." + id));
    for (engine::Element* e : tester_.findAll(find::text(text))) {
      auto* box = dynamic_cast<engine::RenderBox*>(e->findRenderObject());
      if (box && area.contains(box->localToGlobal({1, 1}))) return true;
    }
    return false;
  }
  void expectGolden(const std::string& name) {
    const auto result = tester_.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + "_dark.png");
    EXPECT_TRUE(result.matches) << name << ": " << result.message;
  }

  engine::ReducedMotion::Scope motion_{true};
  WidgetTester tester_{Size{1100, 760}};
  InMemoryCredentialVault vault_;
  ScriptedKnowledgeService first_{tester_.loop(), tester_.clock(), vault_};
  ScriptedKnowledgeService second_{tester_.loop(), tester_.clock(), vault_};
  engine::ValueNotifier<CustomerServerService*> server_{nullptr};
  bool shown_ = false;
};

TEST_F(Knowledge, ShowsEachDocumentsStateAndThePublicAddress) {
  first_.answers.push_back(reply("p1", 4, fourDocuments(), "http://localhost:8082/customer/knowledge/abc"));
  show(first_);
  ASSERT_EQ(first_.sent.size(), 1u);
  EXPECT_EQ(first_.sent[0].what, "customerKnowledge/load");
  EXPECT_EQ(first_.sent[0].body, (Json{{"projectId", "p1"}}));
  EXPECT_TRUE(shows("문서 4편"));
  EXPECT_TRUE(badge("overview", "최신"));
  EXPECT_TRUE(badge("usage", "갱신 필요"));
  // Only white space: not written yet, though also outdated.
  EXPECT_TRUE(badge("rules", "작성 전"));
  EXPECT_TRUE(badge("staff", "게시 안 함"));
  EXPECT_TRUE(shows("문서를 작성해 주세요"));
  EXPECT_TRUE(shows("이용 안내이 앱과 달라졌어요"));
  // http on localhost is accepted and shown whole.
  EXPECT_EQ(tester_.widget<engine::Text>(byKey("knowledge.copy")).props.text, "http://localhost:8082/customer/knowledge/abc");
  EXPECT_TRUE(shows("앱 소개 · 이용 안내 2편 공개 중"));
  EXPECT_TRUE(enabled("knowledge.reorganize"));
  EXPECT_TRUE(enabled("knowledge.publish"));
  // Exactly 900 is wide: the side column stands beside the documents.
  show(first_, 900);
  EXPECT_DOUBLE_EQ(tester_.getRect(byKey("knowledge.public")).width(), 380);
  expectGolden("knowledge_wide");
}

TEST_F(Knowledge, ANarrowPageStacksAndCopiesTheAddress) {
  first_.answers.push_back(reply("p1", 4, fourDocuments(), "https://docs.example.com/k/abc"));
  show(first_, 899.5, 1100);
  const auto documents = tester_.getRect(byKey("knowledge.documents"));
  const auto side = tester_.getRect(byKey("knowledge.public"));
  EXPECT_LT(documents.bottom, side.top);
  EXPECT_DOUBLE_EQ(documents.width(), side.width());
  // An https address shows without its scheme; the clipboard gets it whole.
  EXPECT_EQ(tester_.widget<engine::Text>(byKey("knowledge.copy")).props.text, "docs.example.com/k/abc");
  tapKey("knowledge.copy");
  EXPECT_EQ(dynamic_cast<engine::MemoryClipboard&>(tester_.dispatcher().clipboard()).text(), "https://docs.example.com/k/abc");
  EXPECT_TRUE(shows("주소를 복사했어요"));
  expectGolden("knowledge_narrow_copied");
}

TEST_F(Knowledge, RefusedRepliesShowTheLoadErrorAndRetry) {
  // Another app's documents, then a reply with a published staff guide, then a good one.
  first_.answers.push_back(reply("p2", 1, fourDocuments()));
  show(first_);
  EXPECT_TRUE(shows("문서를 불러오지 못했어요"));
  EXPECT_TRUE(shows("요청을 완료하지 못했어요. 잠시 후 다시 시도해 주세요."));
  EXPECT_TRUE(tester_.widget<CustomerNotice>(byKey("knowledge.load-error")).props.warning);
  EXPECT_FALSE(enabled("knowledge.publish"));
  // Nothing was read: no count, and no word on what is published.
  EXPECT_FALSE(tester_.exists(byKey("knowledge.documents")));
  EXPECT_FALSE(shows("문서 0편"));
  EXPECT_FALSE(shows("아직 게시하지 않았어요"));
  EXPECT_FALSE(shows("공개 중인 문서가 없어요"));
  expectGolden("knowledge_load_error");
  Json staff = fourDocuments();
  staff[3]["published"] = true;
  first_.answers.push_back(reply("p1", 1, staff));
  tapKey("knowledge.retry");
  EXPECT_TRUE(shows("문서를 불러오지 못했어요"));
  first_.answers.push_back(reply("p1", 1, fourDocuments()));
  tapKey("knowledge.retry");
  EXPECT_FALSE(shows("문서를 불러오지 못했어요"));
  EXPECT_TRUE(shows("문서 4편"));
}

TEST_F(Knowledge, SavingSendsTheVersionAndANullRevisionAndShowsTheReply) {
  first_.answers.push_back(reply("p1", 4, fourDocuments()));
  show(first_);
  tapKey("knowledge.document.overview");
  ASSERT_TRUE(tester_.exists(byKey("knowledge.dialog")));
  EXPECT_EQ(fieldText("knowledge.dialog.summary"), "가게 소개");
  EXPECT_TRUE(shows("저장하면 초안만 바뀌어요. 공개본에 반영하려면 게시에서 문서를 선택해 주세요."));
  EXPECT_FALSE(shows("현재 앱과 문서를 비교해 직접 수정해 주세요. 저장하면 현재 버전을 확인한 문서로 표시해요."));
  tester_.enterText(byKey("knowledge.dialog.summary"), "새 소개");
  tester_.pump();

  // A refusal keeps the dialog and the typed text.
  first_.answers.push_back("knowledge_conflict");
  tapKey("knowledge.dialog.save");
  ASSERT_TRUE(tester_.exists(byKey("knowledge.dialog")));
  EXPECT_TRUE(shows("다른 곳에서 문서가 변경됐어요. 내용을 복사해 두고 다시 열어 주세요."));
  EXPECT_EQ(fieldText("knowledge.dialog.summary"), "새 소개");
  expectGolden("knowledge_dialog_refused");
  ASSERT_EQ(first_.sent.size(), 2u);
  EXPECT_EQ(first_.sent[1].what, "customerKnowledge/save");
  EXPECT_EQ(first_.sent[1].body, (Json{{"projectId", "p1"},
                                       {"documentId", "overview"},
                                       {"summary", "새 소개"},
                                       {"content", "동네 빵집이에요"},
                                       {"version", 4},
                                       {"sourceRevisionId", nullptr}}));

  Json saved = fourDocuments();
  saved[0]["summary"] = "새 소개";
  first_.answers.push_back(reply("p1", 5, saved));
  tapKey("knowledge.dialog.save");
  EXPECT_FALSE(tester_.exists(byKey("knowledge.dialog")));
  EXPECT_TRUE(shows("새 소개"));
  // The next dialog saves against the returned version.
  tapKey("knowledge.document.overview");
  first_.answers.push_back("knowledge_invalid_document");
  tapKey("knowledge.dialog.save");
  EXPECT_EQ(first_.sent.back().body["version"], 5);
  EXPECT_TRUE(shows("요약은 160자, 본문은 40,000자까지 입력할 수 있어요."));
}

TEST_F(Knowledge, ReorganizeOpensTheFirstOutdatedDocumentForReview) {
  first_.answers.push_back(reply("p1", 4, fourDocuments(), "", true, "r7"));
  show(first_);
  tapKey("knowledge.reorganize");
  ASSERT_TRUE(tester_.exists(byKey("knowledge.dialog")));
  EXPECT_EQ(fieldText("knowledge.dialog.content"), "주문은 앱에서");
  EXPECT_TRUE(shows("현재 앱과 문서를 비교해 직접 수정해 주세요. 저장하면 현재 버전을 확인한 문서로 표시해요."));
  // One dialog at a time: the header buttons behind it do nothing.
  first_.answers.push_back(reply("p1", 5, fourDocuments(), "", true, "r7"));
  tapKey("knowledge.dialog.save");
  EXPECT_EQ(first_.sent.back().body["sourceRevisionId"], "r7");
}

TEST_F(Knowledge, WithoutWriteAccessDocumentsOpenReadOnly) {
  first_.answers.push_back(reply("p1", 4, fourDocuments(), "", false));
  show(first_);
  EXPECT_FALSE(enabled("knowledge.reorganize"));
  EXPECT_FALSE(enabled("knowledge.publish"));
  EXPECT_FALSE(enabled("knowledge.outdated.reorganize"));
  tapKey("knowledge.document.staff");
  ASSERT_TRUE(tester_.exists(byKey("knowledge.dialog")));
  EXPECT_FALSE(tester_.exists(byKey("knowledge.dialog.save")));
  EXPECT_FALSE(tester_.widget<CustomerField>(byKey("knowledge.dialog.content")).props.enabled);
  EXPECT_FALSE(shows("직원용 안내는 프로젝트 안에서만 읽을 수 있어요."));
  expectGolden("knowledge_dialog_read_only");
  tapKey("knowledge.dialog.close");
  EXPECT_FALSE(tester_.exists(byKey("knowledge.dialog")));
}

TEST_F(Knowledge, ThePublishDialogLocksTheStaffGuideAndEmptyDocuments) {
  first_.answers.push_back(reply("p1", 4, fourDocuments(), "https://docs.example.com/k/abc"));
  show(first_);
  tapKey("knowledge.publish");
  ASSERT_TRUE(tester_.exists(byKey("knowledge.publish-dialog")));
  auto checkbox = [&](const std::string& id) -> const kit::Checkbox& {
    return tester_.widget<kit::Checkbox>(byKey("knowledge.publish." + id));
  };
  EXPECT_EQ(checkbox("overview").props.value, true);
  EXPECT_EQ(checkbox("usage").props.value, true);
  EXPECT_FALSE(checkbox("staff").props.onChanged);
  EXPECT_FALSE(checkbox("rules").props.onChanged);
  EXPECT_TRUE(shows("내부용"));
  EXPECT_TRUE(shows("내용을 먼저 작성해 주세요"));
  EXPECT_TRUE(shows("갱신 필요 — 고친 뒤 게시 권장"));
  EXPECT_TRUE(shows("docs.example.com/k/abc"));
  EXPECT_EQ(label("knowledge.publish.confirm"), "2편 게시");
  expectGolden("knowledge_publish_dialog");

  // Unchecking everything withdraws the documents.
  tapKey("knowledge.publish.usage");
  tapKey("knowledge.publish.overview");
  EXPECT_EQ(label("knowledge.publish.confirm"), "게시 중지");
  Json withdrawn = fourDocuments();
  withdrawn[0]["published"] = false;
  withdrawn[1]["published"] = false;
  first_.answers.push_back(reply("p1", 5, withdrawn));
  tapKey("knowledge.publish.confirm");
  EXPECT_FALSE(tester_.exists(byKey("knowledge.publish-dialog")));
  EXPECT_EQ(first_.sent.back().what, "customerKnowledge/publish");
  EXPECT_EQ(first_.sent.back().body, (Json{{"projectId", "p1"}, {"documentIds", Json::array()}, {"version", 4}}));
  EXPECT_TRUE(shows("아직 게시하지 않았어요"));
  EXPECT_TRUE(shows("공개 중인 문서가 없어요"));

  // With nothing published there is nothing to stop until a document is chosen.
  tapKey("knowledge.publish");
  EXPECT_EQ(label("knowledge.publish.confirm"), "게시 중지");
  EXPECT_FALSE(enabled("knowledge.publish.confirm"));
  EXPECT_TRUE(shows("게시하면 주소가 생겨요"));

  // A refusal stays in the dialog; the selection is kept, ids added at the end.
  tapKey("knowledge.publish.usage");
  tapKey("knowledge.publish.overview");
  first_.answers.push_back("knowledge_empty_document");
  tapKey("knowledge.publish.confirm");
  EXPECT_TRUE(shows("내용이 있는 문서만 게시할 수 있어요."));
  EXPECT_EQ(first_.sent.back().body["documentIds"], (Json{"usage", "overview"}));
  EXPECT_EQ(first_.sent.back().body["version"], 5);
}

TEST_F(Knowledge, ThePublishDialogShowsALongAddressWholeOnItsLine) {
  const std::string address = "https://docs.example.com/customer/knowledge/" + std::string(64, 'a') + "/";
  first_.answers.push_back(reply("p1", 4, fourDocuments(), address));
  show(first_);
  tapKey("knowledge.publish");
  EXPECT_EQ(tester_.widget<engine::Text>(byKey("knowledge.publish.address")).props.text, address.substr(8));
  const auto box = tester_.getRect(byKey("knowledge.publish.address.scroll"));
  const auto text = tester_.getRect(byKey("knowledge.publish.address"));
  EXPECT_GT(text.right - text.left, box.right - box.left) << "laid out whole on its line, to be scrolled to, not cut";
  EXPECT_TRUE(enabled("knowledge.publish.confirm"));
  expectGolden("knowledge_publish_long_address");
}

TEST_F(Knowledge, ADialogOpenedBeforeAReloadSavesNothing) {
  first_.answers.push_back(reply("p1", 4, fourDocuments()));
  show(first_);
  tapKey("knowledge.document.overview");
  tester_.enterText(byKey("knowledge.dialog.summary"), "고친 요약");
  tester_.pump();
  // Another client for the same page: a new load.
  second_.answers.push_back(reply("p1", 9, fourDocuments()));
  show(second_);
  ASSERT_EQ(second_.sent.size(), 1u);
  ASSERT_TRUE(tester_.exists(byKey("knowledge.dialog")));
  tapKey("knowledge.dialog.save");
  EXPECT_TRUE(tester_.exists(byKey("knowledge.dialog")));
  EXPECT_TRUE(shows("선택한 앱이 변경됐어요. 내용을 복사해 두고 문서를 다시 열어 주세요."));
  EXPECT_EQ(fieldText("knowledge.dialog.summary"), "고친 요약");
  // Nothing was sent by either client.
  EXPECT_EQ(first_.sent.size(), 1u);
  EXPECT_EQ(second_.sent.size(), 1u);
}

}  // namespace customer_knowledge_page_test
}  // namespace tarvik
