#include "install_helper/transactions/payload_seal.hpp"

#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/transactions/restage_types.hpp"
#include "install_helper/transactions/windows_transaction_journal_error.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace ferrow::transactions {
namespace payload_seal_test {

namespace fs = std::filesystem;

const std::string kDescriptor(64, 'd');
const std::string kArtifact(64, 'a');

std::string messageOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

class PayloadSealTree : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ferrow-seal-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
  }
  void TearDown() override { fs::remove_all(base_); }

  fs::path tree(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
    const fs::path root = base_ / name;
    fs::create_directories(root);
    for (const auto& [path, content] : files) {
      if (!path.empty() && path.back() == '/') {
        fs::create_directories(root / path);
      } else {
        fs::create_directories((root / path).parent_path());
        std::ofstream(root / path, std::ios::binary) << content;
      }
    }
    return root;
  }
  PayloadSeal seal(const fs::path& root, std::uint64_t byteLimit = kMaxSealLimit) {
    const UniqueHandle fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<UniqueHandle> handles;
    return computePayloadSeal(fd.get(), "tarvik.desktop", kDescriptor, kArtifact, &handles, kMaxSealLimit, byteLimit);
  }

  fs::path base_;
};

TEST_F(PayloadSealTree, AnEmptyRootSealsTheBareDocument) {
  const PayloadSeal empty = seal(tree("empty", {}));
  const std::string document = "{\"artifactSha256\":\"" + kArtifact + "\",\"descriptorSha256\":\"" + kDescriptor +
                               "\",\"entries\":[],\"packageId\":\"tarvik.desktop\",\"schemaVersion\":1}";
  EXPECT_EQ(empty.sealSha256, helper::sha256HexOf(document));
  EXPECT_TRUE(empty.entries.empty());
}

TEST_F(PayloadSealTree, TheSealFollowsContentNamesAndFoldersNotListingOrder) {
  const PayloadSeal one = seal(tree("one", {{"bin/app", "12345"}, {"lib/a", "x"}, {"lib/b", "y"}}));
  const PayloadSeal two = seal(tree("two", {{"lib/b", "y"}, {"lib/a", "x"}, {"bin/app", "12345"}}));
  EXPECT_EQ(one, two);
  ASSERT_EQ(one.entries.size(), 5u);
  EXPECT_EQ(one.entries[0].path, "bin");
  EXPECT_EQ(one.entries[1].sha256, helper::sha256HexOf("12345"));
  const std::vector<std::vector<std::pair<std::string, std::string>>> others = {
      {{"bin/app", "12346"}, {"lib/a", "x"}, {"lib/b", "y"}},
      {{"bin/App", "12345"}, {"lib/a", "x"}, {"lib/b", "y"}},
      {{"bin/app", "12345"}, {"lib/a", "x"}, {"lib/b", "y"}, {"empty/", ""}},
  };
  for (std::size_t i = 0; i < others.size(); ++i) {
    EXPECT_NE(seal(tree("other" + std::to_string(i), others[i])).sealSha256, one.sealSha256) << i;
  }
}

// Files are hashed a batch at a time on several threads: each must keep its own digest.
TEST_F(PayloadSealTree, EveryFileOfATreeOfManyBatchesKeepsItsOwnDigest) {
  std::vector<std::pair<std::string, std::string>> files;
  std::map<std::string, std::string> contents;
  for (int i = 0; i < 1'500; ++i) {
    const std::string path = "d" + std::to_string(i % 7) + "/f" + std::to_string(i);
    const std::string content = std::string(static_cast<std::size_t>(i % 97), 'x') + std::to_string(i);
    files.emplace_back(path, content);
    contents[path] = content;
  }
  const PayloadSeal sealed = seal(tree("batches", files));
  std::size_t checked = 0;
  for (const auto& entry : sealed.entries) {
    if (entry.kind != "file") continue;
    EXPECT_EQ(entry.sha256, helper::sha256HexOf(contents.at(entry.path))) << entry.path;
    EXPECT_EQ(entry.length, static_cast<std::int64_t>(contents.at(entry.path).size())) << entry.path;
    ++checked;
  }
  EXPECT_EQ(checked, contents.size());
}

TEST_F(PayloadSealTree, NamesFollowTheArchiveRulesAndLinksStopTheWalk) {
  const std::pair<std::vector<std::pair<std::string, std::string>>, std::string> cases[] = {
      {{{"deep/er/aux.txt", ""}}, "ZIP reserved, device, trailing, or invalid segment rejected"},
      {{{"d/name.", ""}}, "ZIP reserved, device, trailing, or invalid segment rejected"},
      {{{".ferrow_artifact.zip", ""}}, "ZIP root control-plane name rejected"},
      {{{"docs/.ferrow_artifact.zip", ""}}, ""},
  };
  int n = 0;
  for (const auto& [files, message] : cases) {
    EXPECT_EQ(messageOf([&] { seal(tree("case" + std::to_string(n++), files)); }), message);
  }
  const fs::path linked = tree("linked", {{"a/f", "x"}});
  fs::create_directory_symlink(base_ / "case0", linked / "a/link");
  try {
    seal(linked);
    ADD_FAILURE() << "sealed through a link";
  } catch (const WindowsTransactionJournalError& error) {
    EXPECT_EQ(error.kind(), WindowsTransactionJournalErrorKind::rejectedObject);
  }
  const fs::path hard = tree("hard", {{"f", "x"}});
  fs::create_hard_link(hard / "f", base_ / "second");
  EXPECT_EQ(messageOf([&] { seal(hard); }), "hard-linked mutation object rejected");
}

TEST_F(PayloadSealTree, ByteLimitIsCheckedByEstimateFirst) {
  const fs::path root = tree("t", {{"f", "x"}});
  EXPECT_EQ(messageOf([&] { seal(root, 511); }), "payload seal byte limit exceeded");
  const PayloadSeal sealed = seal(root);
  const std::string document = encodePayloadSealDocument("tarvik.desktop", kDescriptor, kArtifact, sealed.entries);
  // The document would fit in this limit, but the estimate does not.
  ASSERT_LT(document.size(), 900u);
  EXPECT_EQ(messageOf([&] { seal(root, 900); }), "payload seal byte limit exceeded");
  EXPECT_EQ(messageOf([&] { seal(root, kMaxSealLimit + 1); }), "payload seal input is invalid");
}

TEST_F(PayloadSealTree, OneHundredThousandEntriesSealAndOneMoreDoesNot) {
  const fs::path root = base_ / "many";
  fs::create_directory(root);
  for (int i = 0; i < 100'000; ++i) {
    const std::string path = (root / ("f" + std::to_string(i))).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  EXPECT_EQ(seal(root).entries.size(), 100'000u);
  std::ofstream(root / "one-more") << "";
  EXPECT_EQ(messageOf([&] { seal(root); }), "activated payload entry limit exceeded");
}

// While the seal walks, another user who owns a folder inside the tree swaps a directory
// in it with a link to an outside folder, again and again: a seal either fails or holds
// nothing of the outside folder.
TEST_F(PayloadSealTree, ADirectorySwappedForALinkIsNeverSealed) {
  constexpr uid_t kOther = 41001;
  fs::permissions(base_, fs::perms(0755));
  const fs::path root = tree("root", {{"user/d/f", "inside"}});
  tree("outside", {{"f", "outside"}, {"g", "more"}});
  fs::create_directory_symlink(base_ / "outside", root / "user/swap");
  for (const fs::path& owned : {root / "user", root / "user/d", root / "user/d/f"}) {
    ASSERT_EQ(::lchown(owned.c_str(), kOther, kOther), 0);
  }
  ASSERT_EQ(::lchown((root / "user/swap").c_str(), kOther, kOther), 0);
  const std::string d = (root / "user/d").string(), swap = (root / "user/swap").string();
  const pid_t swapper = ::fork();
  if (swapper == 0) {
    if (::setgid(kOther) != 0 || ::setuid(kOther) != 0) ::_exit(1);
    while (true) ::renameat2(AT_FDCWD, d.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);
  }
  ASSERT_GT(swapper, 0);
  bool swapped = false;
  for (int i = 0; i < 300; ++i) {
    swapped = swapped || fs::is_symlink(root / "user/d");
    try {
      const PayloadSeal got = seal(root);
      for (const auto& entry : got.entries) EXPECT_NE(entry.sha256, helper::sha256HexOf("outside"));
    } catch (const std::exception&) {
    }
  }
  EXPECT_TRUE(swapped);  // the other user's swaps did happen
  ::kill(swapper, SIGKILL);
  int status = 0;
  ::waitpid(swapper, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the other user could not run";
}

}  // namespace payload_seal_test
}  // namespace ferrow::transactions
