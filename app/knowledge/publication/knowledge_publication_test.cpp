#include "app/knowledge/publication/knowledge_publication.hpp"

#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tarvik {
namespace {

using Json = nlohmann::ordered_json;

const std::string kWorkspace(48, 'a');
const std::string kProject = "project_identity-01";
const std::string kKey(48, 'b');
const std::string kUrl = "https://cloud.example/desktop/knowledge/" + std::string(48, 'c');

Json baseState() {
  return Json{{"userId", "u1"}, {"workspaceId", kWorkspace}, {"projectId", kProject}, {"version", 0}};
}

Json snapshotJson(int count, bool withIds) {
  Json documents = Json::array();
  for (int i = 0; i < count; ++i) {
    Json document{{"title", "제목 " + std::to_string(i)}, {"content", "# 본문"}};
    if (withIds) document["id"] = "docs/" + std::to_string(i) + ".md";
    documents.push_back(document);
  }
  return Json{{"projectName", " 앱 "}, {"documents", documents}, {"redactions", 0}};
}

std::string refusalOf(const std::function<void()>& parse) {
  try {
    parse();
  } catch (const platform::FormatError& e) {
    return e.message();
  }
  return "accepted";
}

TEST(KnowledgePublicationState, ReadsNeverPublishedPublishedAndDraftStates) {
  const auto fresh = KnowledgePublicationState::fromJson(baseState());
  EXPECT_EQ(fresh.version, 0);
  EXPECT_FALSE(fresh.publicUrl || fresh.published || fresh.draft || fresh.draftKey);

  auto full = baseState();
  full["version"] = 3;
  full["publicUrl"] = kUrl;
  full["published"] = snapshotJson(2, false);
  full["draft"] = snapshotJson(1, true);
  full["draftKey"] = kKey;
  full["draftExpiresAt"] = "2026-03-01T18:00:00+09:00";
  full["updatedAt"] = "2026-03-01T08:00:00Z";
  full["knowledge"] = Json::object();
  const auto state = KnowledgePublicationState::fromJson(full);
  EXPECT_EQ(state.publicUrl, kUrl);
  ASSERT_TRUE(state.published && state.draft);
  EXPECT_EQ(state.published->projectName, " 앱 ");
  EXPECT_FALSE(state.published->documents[0].id);
  EXPECT_EQ(state.draft->documents[0].id, "docs/0.md");
  ASSERT_TRUE(state.draftExpiresAt);
  EXPECT_TRUE(state.draftExpiresAt->isUtc);
  EXPECT_EQ(formatIsoDateTime(*state.draftExpiresAt), "2026-03-01T09:00:00.000Z");
}

TEST(KnowledgePublicationState, RefusesEachBrokenRuleWithItsMessage) {
  const auto with = [](const char* key, Json value) {
    auto state = baseState();
    if (value.is_discarded()) {
      state.erase(key);
    } else {
      state[key] = std::move(value);
    }
    return state;
  };
  const auto published = [](std::string url) {
    auto state = baseState();
    state["publicUrl"] = std::move(url);
    state["published"] = snapshotJson(1, false);
    return state;
  };
  const auto drafted = [](Json key, Json expires) {
    auto state = baseState();
    state["draft"] = snapshotJson(1, true);
    if (!key.is_discarded()) state["draftKey"] = std::move(key);
    if (!expires.is_discarded()) state["draftExpiresAt"] = std::move(expires);
    return state;
  };
  const Json absent = Json::value_t::discarded;
  const std::string hex(48, 'd');
  const struct {
    Json input;
    const char* message;
  } cases[] = {
      {with("version", -1), "Invalid publication identity"},
      {with("version", 3.0), "Invalid publication identity"},
      {with("version", "3"), "Invalid publication identity"},
      {with("userId", ""), "Invalid publication identity"},
      {with("workspaceId", std::string(47, 'a') + "A"), "Invalid publication identity"},
      {with("projectId", std::string(15, 'p')), "Invalid publication identity"},
      {with("projectId", absent), "Invalid publication identity"},
      {with("publicUrl", 7), "Invalid publication URL"},
      {published("http://localhost:8082/desktop/knowledge/" + hex), "accepted"},
      {published("http://127.0.0.1/desktop/knowledge/" + hex), "accepted"},
      {published("https://cloud.example:9443/desktop/knowledge/" + hex), "accepted"},
      {published("http://cloud.example/desktop/knowledge/" + hex), "Invalid public publication URL"},
      {published("https://cloud.example/desktop/knowledge/" + hex + "?a=1"), "Invalid public publication URL"},
      {published("https://cloud.example/desktop/knowledge/" + hex + "#top"), "Invalid public publication URL"},
      {published("https://me@cloud.example/desktop/knowledge/" + hex), "Invalid public publication URL"},
      {published("https://cloud.example/desktop/knowledge/" + hex + "/"), "Invalid public publication URL"},
      {published("javascript:alert(1)"), "Invalid public publication URL"},
      {with("publicUrl", kUrl), "Incomplete publication"},
      {with("published", snapshotJson(1, false)), "Incomplete publication"},
      {drafted(kKey, absent), "Invalid publication review"},
      {drafted(kKey, "tomorrow"), "Invalid publication review"},
      {drafted(absent, "2026-03-01T09:00:00Z"), "Invalid publication review"},
      {drafted(kKey, "2026-03-01T09:00:00"), "accepted"},
      {with("draftKey", kKey), "Invalid publication review"},
      {with("updatedAt", 5), "accepted"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusalOf([&] { KnowledgePublicationState::fromJson(c.input); }), c.message) << c.input.dump();
  }
  EXPECT_NE(refusalOf([&] { KnowledgePublicationState::fromJson(with("updatedAt", "later")); }), "accepted");
}

TEST(KnowledgePublicationSnapshot, ChecksDocumentsCountsAndDraftIds) {
  auto duplicate = snapshotJson(2, true);
  duplicate["documents"][1]["id"] = duplicate["documents"][0]["id"];
  auto blankTitle = snapshotJson(1, false);
  blankTitle["documents"][0]["title"] = " \t\u3000";
  auto badRedactions = snapshotJson(1, false);
  badRedactions["redactions"] = -1;
  const struct {
    Json input;
    bool draft;
    const char* message;
  } cases[] = {
      {snapshotJson(512, true), true, "accepted"},
      {snapshotJson(513, false), false, "Invalid publication document count"},
      {snapshotJson(0, true), true, "Invalid publication document count"},
      {duplicate, false, "accepted"},
      {snapshotJson(1, false), false, "accepted"},
      {duplicate, true, "Invalid publication document"},
      {snapshotJson(1, false), true, "Invalid publication document"},
      {blankTitle, false, "Invalid publication document"},
      {badRedactions, false, "Invalid publication snapshot"},
      {Json::array(), false, "Invalid publication snapshot"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusalOf([&] { KnowledgePublicationSnapshot::fromJson(c.input, c.draft); }), c.message)
        << c.input.dump().substr(0, 200);
  }
}

TEST(KnowledgePublicationDocument, RequestFormRefusesUnsafeIdsAndBlankText) {
  const struct {
    const char* id;
    const char* title;
    const char* message;
  } cases[] = {
      {"docs/./guide.MD", "제목", "accepted"},
      {"docs/../secret.md", "제목", "Invalid publication document"},
      {"/etc/guide.md", "제목", "Invalid publication document"},
      {"docs\\guide.md", "제목", "Invalid publication document"},
      {"C:guide.md", "제목", "Invalid publication document"},
      {"docs//guide.md", "제목", "Invalid publication document"},
      {"docs/\tguide.md", "제목", "Invalid publication document"},
      {"docs/guide.txt", "제목", "Invalid publication document"},
      {"docs/guide.md", "   ", "Invalid publication document"},
  };
  for (const auto& c : cases) {
    const KnowledgePublicationDocument document{.id = c.id, .title = c.title, .content = "본문"};
    EXPECT_EQ(refusalOf([&] { document.toRequest(); }), c.message) << c.id;
  }
  const KnowledgePublicationDocument document{.id = "a.md", .title = " t ", .content = "c", .internalRecommended = true};
  EXPECT_EQ(document.toRequest().dump(), R"({"id":"a.md","title":" t ","content":"c"})");
  EXPECT_EQ(refusalOf([] { KnowledgePublicationDocument{.title = "t", .content = "c"}.toRequest(); }),
            "Invalid publication document");
}

TEST(KnowledgePublicationSnapshot, SameContentComparesTextsNotIds) {
  const auto a = KnowledgePublicationSnapshot::fromJson(snapshotJson(2, true), true);
  auto b = KnowledgePublicationSnapshot::fromJson(snapshotJson(2, false), false);
  EXPECT_TRUE(a.sameContent(b));
  b.redactions = 1;
  EXPECT_FALSE(a.sameContent(b));
}

}  // namespace
}  // namespace tarvik
