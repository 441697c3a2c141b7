#include "devcloud/devcloud_preview_page.hpp"

#include <gtest/gtest.h>

namespace tarvik::devcloud {
namespace {

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(RevisionPreviewPage, ShowsTheLiteralTextsOfTheCodeAndItsFirstWholeColour) {
  const std::string page = revisionPreviewPage(
      "카페 앱", "메뉴 바꾸기",
      {{"lib/a_menu.dart", "Text('메뉴판'); final c = Color(0xFF123456);"},
       {"lib/main.dart",
        "Color(0xFFZZ0000); Color(0x80ABCDEF);\n"
        "Text('it\\'s open'); Text(\"두 번째\"); RichText('아님'); Text(shopName); Text(\n  '줄 바꿈 뒤');\n"
        "Text('닫히지 않음\n"},
       {"test/widget_test.dart", "Text('시험')"},
       {"lib/requests.md", "- 첫 요청\nnot a request\n- 둘째 요청\n-\n"}});
  // The entry point's texts come first; strings that are not literal, not closed, or not
  // of `Text` calls are left out, as is code outside lib/.
  const auto first = page.find("<li>it&#39;s open</li>");
  ASSERT_NE(first, std::string::npos) << page;
  EXPECT_LT(first, page.find("<li>두 번째</li>"));
  EXPECT_LT(page.find("<li>두 번째</li>"), page.find("<li>줄 바꿈 뒤</li>"));
  EXPECT_LT(page.find("<li>줄 바꿈 뒤</li>"), page.find("<li>메뉴판</li>"));
  for (const char* absent : {"아님", "shopName", "닫히지 않음", "시험", "not a request"}) {
    EXPECT_EQ(page.find(absent), std::string::npos) << absent;
  }
  EXPECT_NE(page.find("--accent:#abcdef"), std::string::npos) << page;
  EXPECT_EQ(count(page, "<li>"), 6u) << page;
  EXPECT_LT(page.find("<li>첫 요청</li>"), page.find("<li>둘째 요청</li>"));
}

TEST(RevisionPreviewPage, EscapesWhatTheBuilderWroteAndHasNoScript) {
  const std::string hostile = "</style><script>alert(1)</script>";
  const std::string page = revisionPreviewPage(hostile, hostile,
                                               {{"lib/main.dart", "Text('" + hostile + "')"},
                                                {"lib/requests.md", "- " + hostile + "\n"}});
  EXPECT_EQ(page.find("<script"), std::string::npos) << page;
  EXPECT_EQ(count(page, "&lt;/style&gt;&lt;script&gt;"), 5u) << page;
  // No colour in the code: the page's own blue.
  EXPECT_NE(page.find("--accent:#3182f6"), std::string::npos);
}

}  // namespace
}  // namespace tarvik::devcloud
