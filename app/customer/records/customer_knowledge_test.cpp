#include "app/customer/records/customer_knowledge.hpp"

#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tarvik {
namespace {

Json document(const std::string& id, bool published = false) {
  return {{"id", id}, {"title", id + " 문서"}, {"summary", ""}, {"content", "내용"}, {"outdated", false}, {"published", published}};
}

Json documents() { return Json::array({document("overview", true), document("usage"), document("rules"), document("staff")}); }

Json reply(Json list = documents()) {
  return {{"projectId", "p1"},       {"version", "3"},  {"canWrite", "true"},
          {"sourceRevisionId", ""}, {"publicUrl", ""}, {"documents", list.dump()}};
}

/// The failure message of parsing `object`, or "" when it parsed.
std::string refusal(const Json& object) {
  try {
    (void)CustomerKnowledge::fromJson(object);
    return "";
  } catch (const platform::FormatError& e) {
    return e.what();
  }
}

TEST(CustomerKnowledgeReply, ReadsTextsIntoTheRecord) {
  Json object = reply();
  object["sourceRevisionId"] = "r9";
  object["publicUrl"] = "https://docs.example.com/k/abc";
  object["canWrite"] = "false";
  const CustomerKnowledge knowledge = CustomerKnowledge::fromJson(object);
  EXPECT_EQ(knowledge.projectId, "p1");
  EXPECT_EQ(knowledge.version, 3);
  EXPECT_FALSE(knowledge.canWrite);
  EXPECT_EQ(knowledge.sourceRevisionId, "r9");
  EXPECT_EQ(knowledge.publicUrl, "https://docs.example.com/k/abc");
  ASSERT_EQ(knowledge.documents.size(), 4u);
  EXPECT_EQ(knowledge.documents[0].id, "overview");
  EXPECT_TRUE(knowledge.documents[0].published);
  EXPECT_TRUE(knowledge.documents[3].internal());

  // "" stands for none.
  const CustomerKnowledge bare = CustomerKnowledge::fromJson(reply());
  EXPECT_EQ(bare.sourceRevisionId, std::nullopt);
  EXPECT_EQ(bare.publicUrl, std::nullopt);
  EXPECT_TRUE(bare.canWrite);
}

TEST(CustomerKnowledgeReply, RefusesMalformedReplies) {
  const std::string response = "Invalid knowledge response";
  const std::string badDocument = "Invalid knowledge document";
  struct Case {
    const char* what;
    std::function<void(Json&)> change;
    std::string want;
  };
  const std::vector<Case> cases{
      {"canWrite as a JSON boolean", [](Json& o) { o["canWrite"] = true; }, response},
      {"canWrite another text", [](Json& o) { o["canWrite"] = "yes"; }, response},
      {"canWrite missing", [](Json& o) { o.erase("canWrite"); }, response},
      {"version as a number", [](Json& o) { o["version"] = 3; }, response},
      {"negative version", [](Json& o) { o["version"] = "-1"; }, response},
      {"version not decimal", [](Json& o) { o["version"] = "3a"; }, response},
      {"empty project id", [](Json& o) { o["projectId"] = ""; }, response},
      {"public address missing", [](Json& o) { o.erase("publicUrl"); }, response},
      {"three documents", [](Json& o) { o["documents"] = Json::array({document("overview"), document("usage"), document("rules")}).dump(); }, response},
      {"a repeated id",
       [](Json& o) { o["documents"] = Json::array({document("overview"), document("usage"), document("usage"), document("staff")}).dump(); },
       response},
      {"documents not JSON", [](Json& o) { o["documents"] = "[{"; }, response},
      {"documents an object", [](Json& o) { o["documents"] = "{}"; }, response},
      {"documents as an array", [](Json& o) { o["documents"] = documents(); }, response},
      {"an unknown document id",
       [](Json& o) { o["documents"] = Json::array({document("overview"), document("usage"), document("rules"), document("faq")}).dump(); },
       badDocument},
      {"a published staff guide",
       [](Json& o) { o["documents"] = Json::array({document("overview"), document("usage"), document("rules"), document("staff", true)}).dump(); },
       badDocument},
      {"a document flag as text",
       [](Json& o) {
         Json list = documents();
         list[1]["outdated"] = "false";
         o["documents"] = list.dump();
       },
       badDocument},
  };
  for (const Case& c : cases) {
    Json object = reply();
    c.change(object);
    EXPECT_EQ(refusal(object), c.want) << c.what;
  }
}

TEST(CustomerKnowledgeReply, PublicAddressesAreHttpsOrLoopbackHttp) {
  const std::vector<std::pair<const char*, bool>> cases{
      {"https://docs.example.com/k/1", true},
      {"HTTPS://docs.example.com/", true},
      {"http://localhost:8082/desktop/customer-knowledge/abc", true},
      {"http://127.0.0.1:9/x", true},
      {"http://127.0.0.1/", true},
      {"http://example.com/x", false},
      {"http://127.0.0.2/x", false},
      {"http://127.0.0.1.example.com/x", false},
      {"https://user:pw@docs.example.com/", false},
      {"http://me@localhost/", false},
      {"file:///etc/passwd", false},
      {"https:///nohost", false},
      {"not an address", false},
  };
  for (const auto& [address, accepted] : cases) {
    Json object = reply();
    object["publicUrl"] = address;
    EXPECT_EQ(refusal(object).empty(), accepted) << address;
  }
}

TEST(CustomerKnowledgeDocument, EmptyMeansOnlyWhiteSpace) {
  CustomerKnowledgeDocument d;
  for (const auto& [content, empty] :
       std::vector<std::pair<std::string, bool>>{{"", true}, {" \n\t ", true}, {"\u3000", true}, {" 가 ", false}}) {
    d.content = content;
    EXPECT_EQ(d.empty(), empty) << content;
  }
}

TEST(CustomerKnowledgeMessage, EachCodeHasItsSentence) {
  EXPECT_EQ(customerKnowledgeMessage("knowledge_project_changed"),
            "선택한 앱이 변경됐어요. 내용을 복사해 두고 문서를 다시 열어 주세요.");
  EXPECT_EQ(customerKnowledgeMessage("knowledge_conflict"), "다른 곳에서 문서가 변경됐어요. 내용을 복사해 두고 다시 열어 주세요.");
  EXPECT_EQ(customerKnowledgeMessage("knowledge_other"), "문서를 처리하지 못했어요. 잠시 후 다시 시도해 주세요.");
}

}  // namespace
}  // namespace tarvik
