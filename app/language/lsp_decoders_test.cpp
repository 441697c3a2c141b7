#include "app/language/lsp_quick_fix_decoder.hpp"
#include "app/language/lsp_semantic_token_decoder.hpp"
#include "app/language/lsp_semantic_token_legend.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik {
namespace {

constexpr const char* kUri = "file:///w/lib/main.dart";

TEST(LspSemanticTokenLegend, KeepsOnlyTextElements) {
  EXPECT_EQ(LspSemanticTokenLegend::fromJson(Json::parse(R"({"tokenTypes":["class",3,"method"],"tokenModifiers":"x"})")),
            (LspSemanticTokenLegend{{"class", "method"}, {}}));
  EXPECT_FALSE(LspSemanticTokenLegend::fromJson(Json::array()).isSupported());
  EXPECT_FALSE(LspSemanticTokenLegend::fromJson(Json::parse(R"({"tokenTypes":[]})")).isSupported());
}

/// "SemanticToken(line:start +length type)" of every token, with the type's name.
std::vector<std::string> positions(const SemanticTokenBatch& batch) {
  std::vector<std::string> out;
  for (const auto& t : batch.tokens) {
    out.push_back("SemanticToken(" + std::to_string(t.line) + ":" + std::to_string(t.startCharacter) + " +" +
                  std::to_string(t.length) + " " + std::string(batch.typeNameOf(t)) + ")");
  }
  return out;
}

TEST(LspSemanticTokenDecoder, RelativePositionsAndSkippedGroups) {
  const LspSemanticTokenLegend legend{{"class", "method"}, {"static", "deprecated"}};
  struct Case {
    const char* name;
    std::vector<std::int64_t> data;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases{
      {"same line adds the start", {0, 5, 3, 0, 0, 0, 2, 4, 1, 0},
       {"SemanticToken(0:5 +3 class)", "SemanticToken(0:7 +4 method)"}},
      {"a new line starts from 0", {0, 5, 3, 0, 0, 2, 1, 4, 1, 0},
       {"SemanticToken(0:5 +3 class)", "SemanticToken(2:1 +4 method)"}},
      {"negative group does not move", {1, 0, 2, 0, 0, -1, 4, 1, 0, 0, 0, 3, 1, 0, 0},
       {"SemanticToken(1:0 +2 class)", "SemanticToken(1:3 +1 class)"}},
      {"unknown type and zero length still move", {0, 4, 1, 9, 0, 0, 2, 0, 0, 0, 0, 1, 1, 1, 0},
       {"SemanticToken(0:7 +1 method)"}},
      {"trailing partial group ignored", {0, 1, 1, 0, 0, 0, 1, 1}, {"SemanticToken(0:1 +1 class)"}},
      {"positions beyond an int are skipped", {0, 1, 1, 0, 0, 1LL << 40, 0, 1, 0, 0, 0, 1, 1, 0, 0},
       {"SemanticToken(0:1 +1 class)", "SemanticToken(0:2 +1 class)"}},
  };
  for (const auto& c : cases) {
    const auto batch = LspSemanticTokenDecoder::decode(c.data, legend, kUri, 4);
    EXPECT_EQ(positions(batch), c.expected) << c.name;
    EXPECT_EQ(batch.uri, kUri);
    EXPECT_EQ(batch.version, 4);
    EXPECT_EQ(batch.tokenTypes, legend.tokenTypes);
    // The reply's own JSON decodes to the same tokens.
    EXPECT_EQ(LspSemanticTokenDecoder::decodeJson(Json(c.data), legend, kUri, 4), batch) << c.name;
  }
}

TEST(LspSemanticTokenDecoder, JsonDataKeepsOnlyItsIntegers) {
  const LspSemanticTokenLegend legend{{"class", "method"}, {}};
  // A float, a string and an unsigned value beyond the signed range are not integers; the
  // groups form from the integers around them.
  const auto data = Json::parse(R"([0, 5, 3.5, 3, "x", 0, 0, 18446744073709551615, 0, 2, 4, 1, 0])");
  EXPECT_EQ(positions(LspSemanticTokenDecoder::decodeJson(data, legend, kUri, 1)),
            (std::vector<std::string>{"SemanticToken(0:5 +3 class)", "SemanticToken(0:7 +4 method)"}));
  for (const auto& notAList : {Json(nullptr), Json::object(), Json("0,0,1,0,0")}) {
    const auto batch = LspSemanticTokenDecoder::decodeJson(notAList, legend, kUri, 1);
    EXPECT_TRUE(batch.isEmpty());
    EXPECT_EQ(batch.version, 1);
  }
}

TEST(LspSemanticTokenDecoder, ModifierBitsKeepEveryLegendModifier) {
  const LspSemanticTokenLegend legend{{"type"}, {"declaration", "deprecated", "deduced"}};
  const auto modifiers = [&](std::int64_t bits) {
    const auto batch = LspSemanticTokenDecoder::decode(std::vector<std::int64_t>{0, 0, 1, 0, bits}, legend, kUri, 1);
    return batch.modifierNamesOf(batch.tokens.at(0));
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(modifiers(0), Names{});
  EXPECT_EQ(modifiers(-1), Names{});
  EXPECT_EQ(modifiers(2), Names{"deprecated"});
  EXPECT_EQ(modifiers(4), Names{"deduced"});
  // Bits beyond the legend name nothing.
  EXPECT_EQ(modifiers(0b1101), (Names{"declaration", "deduced"}));
}

LspQuickFix decode(const std::string& json) { return LspQuickFixDecoder::decode(Json::parse(json), kUri); }

std::string edit(int line, int from, int to, const std::string& text) {
  return R"({"range":{"start":{"line":)" + std::to_string(line) + R"(,"character":)" + std::to_string(from) +
         R"(},"end":{"line":)" + std::to_string(line) + R"(,"character":)" + std::to_string(to) + R"(}},"newText":")" +
         text + "\"}";
}

std::string documentEdit(const std::string& version, const std::string& uri = kUri) {
  return R"({"textDocument":{"uri":")" + uri + "\"" + (version.empty() ? "" : ",\"version\":" + version) +
         R"(},"edits":[)" + edit(0, 0, 1, "x") + "]}";
}

TEST(LspQuickFixDecoder, DecodesEditsInServerOrder) {
  const auto fix = decode(R"({"title":"Fix","edit":{"changes":{")" + std::string(kUri) + R"(":[)" + edit(3, 4, 6, "b") + "," +
                          edit(1, 0, 0, "a") + "]}}}");
  EXPECT_EQ(fix, (LspQuickFix{"Fix", {{"b", {3, 4, 3, 6}}, {"a", {1, 0, 1, 0}}}, std::nullopt, std::nullopt}));
  EXPECT_TRUE(fix.isEnabled());

  const auto versioned = decode(R"({"title":"Fix","edit":{"documentChanges":[)" + documentEdit("4") + "," +
                                documentEdit("") + "," + documentEdit("4") + "," + documentEdit("null") + "]}}");
  EXPECT_EQ(versioned.documentVersion, 4);
  EXPECT_EQ(versioned.edits.size(), 4u);
  EXPECT_TRUE(versioned.isEnabled());

  const auto logged = decode(R"({"title":"Fix","command":{"command":"dart.logAction"},"edit":{"changes":{")" +
                             std::string(kUri) + R"(":[)" + edit(0, 0, 0, "a") + "]}}}");
  EXPECT_TRUE(logged.isEnabled());
}

TEST(LspQuickFixDecoder, WellFormedButUnsupportedActionsAreDisabled) {
  const std::string uri = kUri;
  const std::string other = "file:///w/lib/other.dart";
  const struct {
    std::string json;
    std::string reason;
  } cases[] = {
      {R"({"title":"T","disabled":{"reason":""}})", "The server disabled this action."},
      {R"({"title":"T","disabled":{"reason":"Busy"},"edit":5})", "Busy"},
      {R"({"title":"T","command":{"command":"other"},"edit":{}})", "Command-bearing actions are not supported."},
      {R"({"title":"T","command":{"command":"dart.logAction"}})", "Command-bearing actions are not supported."},
      {R"({"title":"T"})", "This action has no single-file text edits."},
      {R"({"title":"T","edit":{"changes":{},"documentChanges":[]}})", "An action with both edit encodings is not supported."},
      {R"({"title":"T","edit":{"changes":{")" + uri + R"(":[)" + edit(0, 0, 0, "a") + R"(],")" + other + R"(":[]}}})",
       "Edits to another file are not supported."},
      {R"({"title":"T","edit":{"documentChanges":[)" + documentEdit("1", other) + "]}}",
       "Edits to another file are not supported."},
      {R"({"title":"T","edit":{"documentChanges":[{"kind":"create","uri":"file:///x"}]}})",
       "File creation, rename and deletion are not supported."},
      {R"({"title":"T","edit":{"documentChanges":[)" + documentEdit("4") + "," + documentEdit("5") + "]}}",
       "Edits for different document versions are not supported."},
      {R"({"title":"T","edit":{"changes":{")" + uri +
           R"(":[{"newText":"a","annotationId":"x","range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}}}]}}})",
       "Annotated edits are not supported."},
      {R"({"title":"T","edit":{"changes":{")" + uri + R"(":[]}}})", "This action has no single-file text edits."},
  };
  for (const auto& c : cases) {
    const auto fix = decode(c.json);
    EXPECT_EQ(fix.disabledReason, c.reason) << c.json;
    EXPECT_TRUE(fix.edits.empty()) << c.json;
    EXPECT_FALSE(fix.isEnabled());
  }
}

TEST(LspQuickFixDecoder, MalformedActionsFail) {
  const std::string uri = kUri;
  const auto changes = [&](const std::string& edits) {
    return R"({"title":"T","edit":{"changes":{")" + uri + "\":" + edits + "}}}";
  };
  const struct {
    std::string json;
    std::string message;
  } cases[] = {
      {R"({"title":""})", "CodeAction requires a non-empty title."},
      {R"({"title":3})", "CodeAction requires a non-empty title."},
      {R"({"title":"T","disabled":{"reason":4}})", "Invalid CodeAction.disabled reason."},
      {R"({"title":"T","edit":[]})", "CodeAction.edit must be a WorkspaceEdit."},
      {R"({"title":"T","edit":{"changes":[]}})", "WorkspaceEdit.changes must be an object."},
      {R"({"title":"T","edit":{"documentChanges":{}}})", "WorkspaceEdit.documentChanges must be a list."},
      {R"({"title":"T","edit":{"documentChanges":[3]}})", "Invalid TextDocumentEdit."},
      {R"({"title":"T","edit":{"documentChanges":[{"textDocument":{},"edits":[]}]}})",
       "TextDocumentEdit requires a document URI."},
      {R"({"title":"T","edit":{"documentChanges":[{"textDocument":{"uri":")" + uri + R"(","version":"4"},"edits":[]}]}})",
       "Invalid TextDocumentEdit version."},
      {changes("{}"), "Text edits must be a list."},
      {changes("[{}]"), "Invalid TextEdit."},
      {changes(R"([{"newText":"a"}])"), "TextEdit requires a range."},
      {changes(R"([{"newText":"a","range":{"start":1,"end":{}}}])"), "Invalid TextEdit position."},
      {changes(R"([{"newText":"a","range":{"start":{"line":-1,"character":0},"end":{"line":0,"character":0}}}])"),
       "TextEdit positions must be non-negative integers."},
      {changes(R"([{"newText":"a","range":{"start":{"line":0.5,"character":0},"end":{"line":0,"character":0}}}])"),
       "TextEdit positions must be non-negative integers."},
      {changes(R"([{"newText":"a","range":{"start":{"line":1,"character":0},"end":{"line":0,"character":9}}}])"),
       "TextEdit range is reversed."},
      {changes(R"([{"newText":"a","range":{"start":{"line":0,"character":3},"end":{"line":0,"character":2}}}])"),
       "TextEdit range is reversed."},
  };
  for (const auto& c : cases) {
    try {
      decode(c.json);
      ADD_FAILURE() << "decoded " << c.json;
    } catch (const platform::FormatError& e) {
      EXPECT_EQ(e.message(), c.message) << c.json;
    }
  }
}

}  // namespace
}  // namespace tarvik
