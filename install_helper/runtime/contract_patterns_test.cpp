#include "install_helper/runtime/contract_patterns.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ferrow::runtime::internal {
namespace contract_patterns_test {

TEST(ContractPatterns, IdentifiersDifferOnlyAtTwoCharacters) {
  struct Case {
    std::string text;
    bool contract;
    bool policy;
  };
  const Case cases[] = {
      {"a", true, true},
      {"ab", true, false},
      {"a-b", true, true},
      {"ferrow.app_1", true, true},
      {std::string(128, 'a'), true, true},
      {std::string(129, 'a'), false, false},
      {"a" + std::string(126, '.') + "b", true, true},
      {"", false, false},
      {".a", false, false},
      {"a.", false, false},
      {"_a", false, false},
      {"a-", false, false},
      {"Ab", false, false},
      {"a b", false, false},
      {"ab\n", false, false},
      {"a\nb", false, false},
      {"abc\n", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matchesWhole(c.text, contractIdentifierPattern()), c.contract) << c.text;
    EXPECT_EQ(matchesWhole(c.text, policyIdentifierPattern()), c.policy) << c.text;
  }
}

TEST(ContractPatterns, DigestsAndUuids) {
  const std::string digest(64, 'a');
  EXPECT_TRUE(matchesWhole(digest, sha256HexPattern()));
  EXPECT_TRUE(matchesWhole("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", sha256HexPattern()));
  EXPECT_FALSE(matchesWhole(std::string(63, 'a'), sha256HexPattern()));
  EXPECT_FALSE(matchesWhole(std::string(65, 'a'), sha256HexPattern()));
  EXPECT_FALSE(matchesWhole("A" + std::string(63, 'a'), sha256HexPattern()));
  EXPECT_FALSE(matchesWhole(digest + "\n", sha256HexPattern()));

  struct Case {
    std::string text;
    bool accepted;
  };
  const Case uuids[] = {
      {"123e4567-e89b-42d3-a456-426614174000", true},  {"123e4567-e89b-42d3-8456-426614174000", true},
      {"123e4567-e89b-42d3-9456-426614174000", true},  {"123e4567-e89b-42d3-b456-426614174000", true},
      {"123e4567-e89b-42d3-c456-426614174000", false}, {"123e4567-e89b-42d3-f456-426614174000", false},
      {"123e4567-e89b-42d3-0456-426614174000", false}, {"123e4567-e89b-42d3-7456-426614174000", false},
      {"123e4567-e89b-12d3-a456-426614174000", false}, {"123e4567-e89b-52d3-a456-426614174000", false},
      {"123E4567-E89B-42D3-A456-426614174000", false}, {"{123e4567-e89b-42d3-a456-426614174000}", false},
      {"123e4567e89b42d3a456426614174000", false},     {"123e4567-e89b-42d3-a456-426614174000\n", false},
  };
  for (const Case& c : uuids) EXPECT_EQ(matchesWhole(c.text, uuidV4Pattern()), c.accepted) << c.text;
}

TEST(ContractPatterns, ReleaseKeyIds) {
  const std::pair<std::string, bool> cases[] = {
      {"Root-2026.A_1", true},
      {".hidden", true},
      {std::string(128, 'K'), true},
      {std::string(129, 'K'), false},
      {"", false},
      {"a/b", false},
      {"a:b", false},
      {"a b", false},
      {"key\n", false},
  };
  for (const auto& [text, accepted] : cases) EXPECT_EQ(matchesWhole(text, releaseKeyIdPattern()), accepted) << text;
}

TEST(ContractPatterns, DriveRootsAndPrefixes) {
  const std::pair<std::string, bool> roots[] = {
      {"C:", true},     {"c:\\", true}, {"Z:/", true}, {"C:\\\\", false}, {"C://", false},
      {"C:\\x", false}, {"CC:", false}, {"1:", false}, {"C:\n", false},   {"C:\\\n", false},
  };
  for (const auto& [text, matches] : roots) EXPECT_EQ(matchesWhole(text, driveRootPattern()), matches) << text;

  const std::pair<std::string, bool> prefixes[] = {
      {"C:\\Program Files", true},
      {"d:/apps", true},
      {"C:\\", true},
      {"C:", false},
      {"C:apps", false},
      {"x\nC:\\", false},
      {"\\\\server\\share", false},
  };
  for (const auto& [text, matches] : prefixes) EXPECT_EQ(matchesPrefix(text, drivePrefixPattern()), matches) << text;
}

}  // namespace contract_patterns_test
}  // namespace ferrow::runtime::internal
