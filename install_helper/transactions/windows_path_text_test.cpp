#include "install_helper/transactions/windows_path_text.hpp"

#include "install_helper/transactions/windows_transaction_journal_error.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ferrow::transactions {
namespace windows_path_text_test {

TEST(WindowsPathText, ComponentRule) {
  const std::pair<std::string, bool> cases[] = {
      {"app", true},      {"CON", true},    {"a\x01", true},  {"a b", true},   {".hidden", true},
      {"", false},        {".", false},     {"..", false},    {"a.", false},   {"a ", false},
      {"a\\b", false},    {"a/b", false},   {"a:b", false},   {"a*", false},   {"a?", false},
      {"a\"", false},     {"a<", false},    {"a>", false},    {"a|", false},   {std::string("a\0b", 3), false},
  };
  for (const auto& [name, ok] : cases) {
    EXPECT_EQ(isSingleWindowsComponent(name), ok) << name;
    if (!ok) {
      try {
        requireSingleWindowsComponent(name);
        ADD_FAILURE() << name;
      } catch (const WindowsTransactionJournalError& error) {
        EXPECT_EQ(error.kind(), WindowsTransactionJournalErrorKind::invalidData);
        EXPECT_STREQ(error.what(), "alternateDataStreamRejected: expected one Windows path component");
      }
    }
  }
}

TEST(WindowsPathText, StrictConversionsRoundTripAndRefuseMalformedText) {
  for (const std::string text : {"a", "\xed\x95\x9c\xea\xb8\x80", "\xf0\x9f\x98\x80 x", "\x7f\xc2\x80"}) {
    EXPECT_EQ(wideToUtf8(utf8ToWide(text)), text);
  }
  EXPECT_EQ(utf8ToWide("\xf0\x9f\x98\x80"), (std::u16string{0xD83D, 0xDE00}));
  for (const std::string bad : {"", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80", "\xe2\x82"}) {
    EXPECT_THROW(utf8ToWide(bad), WindowsTransactionJournalError) << bad.size();
  }
  for (const std::u16string& bad : {std::u16string{}, std::u16string{0xD800}, std::u16string{0xDC00, u'a'},
                                   std::u16string{0xD800, u'a'}}) {
    EXPECT_THROW(wideToUtf8(bad), WindowsTransactionJournalError);
  }
}

}  // namespace windows_path_text_test
}  // namespace ferrow::transactions
