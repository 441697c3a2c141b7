#include "app/workspace/git_index.hpp"

#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/fs/atomic_file.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

class GitIndexTest : public testing::TempWorkspace {
 protected:
  void git(const std::string& arguments) const {
    const std::string command = "cd '" + root.string() + "' && git -c user.name=t -c user.email=t@t " + arguments +
                                " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << arguments;
  }
  std::string gitOutput(const std::string& arguments) const {
    const std::string command = "cd '" + root.string() + "' && git " + arguments;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[65536];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
    return out;
  }
  fs::path index() const { return root / ".git" / "index"; }
  /// `body` with its SHA-1 appended, as git ends an index.
  static std::string withChecksum(std::string body) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(body.data(), body.size(), digest, &length, EVP_sha1(), nullptr);
    return body.append(reinterpret_cast<const char*>(digest), length);
  }

  /// Files of every kind an index entry can be: nested, non-ASCII, with spaces, a name
  /// longer than the entry's length field, an intent-to-add entry and a skip-worktree one
  /// (both with extended flags), a link and a conflict in three stages.
  void fillRepository() const {
    git("init -q -b main");
    put("a.txt", "a");
    put("dir/b.txt", "b");
    put("dir/sub/c.txt", "c");
    put("한글/파일.txt", "h");
    put("with space.txt", "s");
    fs::create_symlink("a.txt", root / "link");
    git("add -A");
    git("commit -q -m init");
    put("new.txt", "n");
    git("add -N new.txt");
    git("update-index --skip-worktree dir/b.txt");
    const std::string blob = gitOutput("hash-object -w a.txt");
    const std::string id = blob.substr(0, blob.find('\n'));
    git("update-index --add --cacheinfo 100644," + id + ",long/" + std::string(5000, 'x'));
    const std::string stages = "100644 " + id + " 1\tclash.txt\n100644 " + id + " 2\tclash.txt\n100644 " + id +
                               " 3\tclash.txt\n";
    std::ofstream(base / "stages") << stages;
    git("update-index --index-info < '" + (base / "stages").string() + "'");
  }
};

TEST_F(GitIndexTest, ListsWhatLsFilesListsInEveryIndexVersion) {
  fillRepository();
  for (const int version : {2, 3, 4}) {
    // Version 2 cannot hold the extended flags, so git keeps it at 3 then.
    git("update-index --index-version " + std::to_string(version));
    const auto listing = readGitIndexPaths(index());
    ASSERT_TRUE(listing) << version;
    EXPECT_EQ(*listing, gitOutput("ls-files -z")) << version;
  }
  const std::string listed = gitOutput("ls-files -z");
  EXPECT_EQ(std::count(listed.begin(), listed.end(), '\0'), 11);
}

TEST_F(GitIndexTest, AMissingIndexIsEmpty) {
  git("init -q -b main");
  ASSERT_FALSE(fs::exists(index()));
  EXPECT_EQ(readGitIndexPaths(index()), std::string());
  EXPECT_EQ(gitOutput("ls-files -z"), "");
}

// Each of these leaves the listing to git: reading the file alone could list other paths
// than git does, or git would refuse the file.
TEST_F(GitIndexTest, DeclinesAnIndexItCannotReadAsGitDoes) {
  fillRepository();
  const std::string good = platform::readFileBytes(index());
  ASSERT_TRUE(gitIndexPathsOf(good));

  const std::string body = good.substr(0, good.size() - 20);
  std::string damaged = good;
  damaged[good.size() / 2] ^= 0x20;
  // An extension that git may skip leaves the entries as they are; one it must understand
  // (a split index's "link" among them) does not.
  EXPECT_EQ(gitIndexPathsOf(withChecksum(body + "ZZZZ" + std::string("\0\0\0\3", 4) + "abc")), gitIndexPathsOf(good));
  // A name whose length field reaches past a NUL: git stops the name there.
  std::string nulInName = body;
  const bool extended = (static_cast<unsigned char>(body[12 + 60]) & 0x40) != 0;
  nulInName[12 + 62 + (extended ? 2 : 0) + 1] = '\0';
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases{
      {"damaged", damaged},
      {"cut off", good.substr(0, good.size() - 7)},
      {"empty", ""},
      {"not an index", std::string(64, 'x')},
      {"unknown version", withChecksum(body.substr(0, 7) + '\x05' + body.substr(8))},
      {"required extension", withChecksum(body + "link" + std::string(4, '\0'))},
      {"extension longer than the file", withChecksum(body + "ZZZZ" + std::string("\0\0\1\0", 4))},
      {"a NUL inside a name", withChecksum(nulInName)},
  };
  for (const auto& [name, bytes] : cases) EXPECT_FALSE(gitIndexPathsOf(bytes)) << name;

  // A split index keeps most entries in a second file.
  git("update-index --split-index");
  EXPECT_FALSE(readGitIndexPaths(index()));
  git("update-index --no-split-index");
  EXPECT_EQ(readGitIndexPaths(index()), gitOutput("ls-files -z"));
}

// A sparse index folds each folder outside the checkout into one entry, which git lists
// file by file from its trees.
TEST_F(GitIndexTest, DeclinesASparseIndex) {
  git("init -q -b main");
  put("dir/sub/c.txt", "c");
  put("other/d.txt", "d");
  git("add -A");
  git("commit -q -m init");
  git("sparse-checkout set --cone --sparse-index dir/sub");
  ASSERT_NE(gitOutput("ls-files -z --sparse"), gitOutput("ls-files -z"));
  EXPECT_FALSE(readGitIndexPaths(index()));
}

TEST_F(GitIndexTest, DeclinesTheIndexOfASha256Repository) {
  git("init -q -b main --object-format=sha256");
  put("a.txt", "a");
  git("add a.txt");
  ASSERT_EQ(gitOutput("ls-files -z"), std::string("a.txt") + '\0');
  EXPECT_FALSE(readGitIndexPaths(index()));
}

}  // namespace
}  // namespace tarvik
