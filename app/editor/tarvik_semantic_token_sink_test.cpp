#include "app/editor/tarvik_semantic_token_sink.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

TEST(TarvikSemanticTokenSink, AcceptsBatchesByVersionAndTranslatesTypesToRoles) {
  TarvikSemanticTokenSink sink;
  int notified = 0;
  auto listener = sink.addListener([&] { ++notified; });
  const std::string uri = "file:///a.dart";
  const std::vector<std::string> types{"class", "function", "label", "decorator"};
  const std::vector<std::string> modifiers{"static", "deprecated"};
  sink.acceptTokens({uri, 3, types, modifiers, {{0, 1, 2, 0, 0}, {1, 0, 4, 1, 0b11}, {2, 0, 1, 2, 0}, {3, 0, 1, 3, 0}}});
  EXPECT_EQ(sink.tokensOf(uri), (std::vector<TarvikRoleToken>{{0, 1, 2, TarvikSyntaxRole::classType, false, 0},
                                                              {1, 0, 4, TarvikSyntaxRole::function, true, 0b11},
                                                              {3, 0, 1, TarvikSyntaxRole::decorator, false, 0}}));
  sink.acceptTokens({uri, 2, types, modifiers, {}});
  EXPECT_EQ(sink.tokensOf(uri).size(), 3u);
  sink.acceptTokens({uri, 3, types, modifiers, {}});
  EXPECT_TRUE(sink.tokensOf(uri).empty());
  EXPECT_EQ(notified, 2);

  sink.clearTokens(uri);
  sink.clearTokens(uri);
  EXPECT_EQ(notified, 3);
  sink.acceptTokens({uri, 1, {"keyword"}, {}, {{0, 0, 1, 0, 0}}});
  EXPECT_EQ(sink.tokensOf(uri).size(), 1u);
  EXPECT_EQ(notified, 4);
}

TEST(TarvikSemanticTokenSink, KeepsEveryModifierTheLegendNames) {
  // As clangd colours `auto`: a type, deduced. The role decides the colour; the deduced
  // modifier stays with the token.
  TarvikSemanticTokenSink sink;
  const std::string uri = "file:///a.cpp";
  const std::vector<std::string> modifiers{"declaration", "definition", "deprecated", "deduced", "readonly"};
  sink.acceptTokens({uri, 1, {"variable", "type"}, modifiers, {{4, 2, 4, 1, 0b1000}, {4, 7, 1, 0, 0b10101}}});
  const auto tokens = sink.tokensOf(uri);
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].role, TarvikSyntaxRole::type);
  EXPECT_EQ(tokens[0].modifiers, 0b1000u);
  EXPECT_FALSE(tokens[0].deprecated);
  EXPECT_EQ(tokens[1].role, TarvikSyntaxRole::variable);
  EXPECT_TRUE(tokens[1].deprecated);
  EXPECT_EQ(sink.modifierNamesOf(uri), modifiers);
  sink.clearTokens(uri);
  EXPECT_TRUE(sink.modifierNamesOf(uri).empty());
}

}  // namespace
}  // namespace tarvik
