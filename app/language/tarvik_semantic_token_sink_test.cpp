#include "app/language/tarvik_semantic_token_sink.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

TEST(TarvikSemanticTokenSink, AcceptsBatchesByVersionAndTranslatesTypesToRoles) {
  TarvikSemanticTokenSink sink;
  int notified = 0;
  auto listener = sink.addListener([&] { ++notified; });
  const std::string uri = "file:///a.dart";
  sink.acceptTokens({uri, 3,
                     {{0, 1, 2, "class", {}},
                      {1, 0, 4, "function", {"deprecated", "static"}},
                      {2, 0, 1, "label", {}},
                      {3, 0, 1, "decorator", {}}}});
  EXPECT_EQ(sink.tokensOf(uri), (std::vector<TarvikRoleToken>{{0, 1, 2, TarvikSyntaxRole::classType, false},
                                                              {1, 0, 4, TarvikSyntaxRole::function, true},
                                                              {3, 0, 1, TarvikSyntaxRole::decorator, false}}));
  sink.acceptTokens({uri, 2, {}});
  EXPECT_EQ(sink.tokensOf(uri).size(), 3u);
  sink.acceptTokens({uri, 3, {}});
  EXPECT_TRUE(sink.tokensOf(uri).empty());
  EXPECT_EQ(notified, 2);

  sink.clearTokens(uri);
  sink.clearTokens(uri);
  EXPECT_EQ(notified, 3);
  sink.acceptTokens({uri, 1, {{0, 0, 1, "keyword", {}}}});
  EXPECT_EQ(sink.tokensOf(uri).size(), 1u);
  EXPECT_EQ(notified, 4);
}

}  // namespace
}  // namespace tarvik
