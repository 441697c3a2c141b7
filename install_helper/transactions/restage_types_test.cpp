#include "install_helper/transactions/restage_types.hpp"

#include <gtest/gtest.h>

namespace ferrow::transactions {
namespace restage_types_test {

TEST(ArchiveRestageLimitsTest, EveryFieldMustLieWithinItsHardBound) {
  ArchiveRestageLimits{}.validate();
  ArchiveRestageLimits{1, 1, 1, 1, 1, 1, 1}.validate();
  using Field = std::uint64_t ArchiveRestageLimits::*;
  const Field fields[] = {&ArchiveRestageLimits::maxEntries,     &ArchiveRestageLimits::maxTotalExpansion,
                          &ArchiveRestageLimits::maxEntryExpansion, &ArchiveRestageLimits::maxPathStorage,
                          &ArchiveRestageLimits::maxSealBytes,   &ArchiveRestageLimits::maxDepth,
                          &ArchiveRestageLimits::maxRecoveryWork};
  for (Field field : fields) {
    for (bool zero : {true, false}) {
      ArchiveRestageLimits limits;
      limits.*field = zero ? 0 : limits.*field + 1;
      try {
        limits.validate();
        ADD_FAILURE() << "accepted";
      } catch (const WindowsArchiveRestageError& error) {
        EXPECT_STREQ(error.what(), "archive restage limits exceed immutable hard bounds");
      }
    }
  }
}

TEST(RestageTypes, DigestFinishesOnceAndAuthoritiesReadBack) {
  RestageSha256 hash;
  hash.add("abc");
  EXPECT_EQ(hash.finish(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_THROW(hash.finish(), WindowsArchiveRestageError);
  for (RestageAuthority a : {RestageAuthority::installerProtected, RestageAuthority::portableExactCaller}) {
    EXPECT_EQ(parseRestageAuthority(restageAuthorityText(a)), a);
  }
  EXPECT_EQ(parseRestageAuthority("InstallerProtected"), std::nullopt);
}

TEST(RestageTypes, LeafAndParentOfRelativePaths) {
  const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
      {"a", "a", ""}, {"a/b/c", "c", "a/b"}, {"a\\b", "b", "a"}, {"a/", "", "a"}, {"", "", ""}};
  for (const auto& [path, leaf, parent] : cases) {
    EXPECT_EQ(leafNameOf(path), leaf) << path;
    EXPECT_EQ(parentOfRelativePath(path), parent) << path;
  }
}

}  // namespace restage_types_test
}  // namespace ferrow::transactions
