#include "app/language/file_uri.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarvik {
namespace {

TEST(FileUri, PathsRoundTripThroughTheirEscapedForm) {
  const struct {
    std::string path;
    std::string uri;
  } cases[] = {
      {"/w/lib/main.dart", "file:///w/lib/main.dart"},
      {"/my project/a b.dart", "file:///my%20project/a%20b.dart"},
      {"/w/한글.dart", "file:///w/%ED%95%9C%EA%B8%80.dart"},
      {"/w/100%/#x?.dart", "file:///w/100%25/%23x%3F.dart"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fileUriOfPath(c.path), c.uri);
    EXPECT_EQ(pathOfFileUri(c.uri), c.path) << c.uri;
  }
}

TEST(FileUri, OnlyLocalFileUrisHaveAPath) {
  EXPECT_EQ(pathOfFileUri("FILE://localhost/w/a.dart"), "/w/a.dart");
  EXPECT_EQ(pathOfFileUri("file://server/w/a.dart"), std::nullopt);
  EXPECT_EQ(pathOfFileUri("https://example.com/a.dart"), std::nullopt);
  EXPECT_EQ(pathOfFileUri("file:///w/a%00.dart"), std::nullopt);
  EXPECT_EQ(pathOfFileUri("not a uri"), std::nullopt);
}

}  // namespace
}  // namespace tarvik
