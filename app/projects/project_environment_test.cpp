#include "app/projects/project_environment.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/crypto/sha256.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using Doc = ProjectEnvironmentDocument;

std::string formatMessage(const std::function<void()>& body) {
  try {
    body();
  } catch (const platform::FormatError& error) {
    return error.message();
  }
  return "accepted";
}

TEST(EnvironmentGrammar, ValuesTable) {
  struct Case {
    const char* text;
    EnvironmentValues want;
  };
  for (const auto& c : std::vector<Case>{
           {"export FOO=1\n", {{"FOO", "1"}}},
           {"FOO = 'a b' # note\n", {{"FOO", "a b"}}},
           {"A=b #c\nB=x#y\nC=$HOME\n", {{"A", "b"}, {"B", "x"}, {"C", "$HOME"}}},
           {R"(A="a\nb")", {{"A", "a\nb"}}},
           {R"(A="q\"d\\e\$f\tg\zh")", {{"A", "q\"d\\e$f\tg\\zh"}}},
           {"A='x\\ny \"z\"'", {{"A", "x\\ny \"z\""}}},
           {"\xEF\xBB\xBF# comment\r\n\r\n   B=  \rexport=1\n", {{"B", ""}, {"export", "1"}}},
           {"", {}},
       }) {
    EXPECT_EQ(Doc::parse(c.text), c.want) << c.text;
  }
  const std::string unclosed = "여러 줄 또는 닫히지 않은 값은 코드 편집기에서 확인해 주세요.";
  const std::string unsupported = "지원하지 않는 .env 형식입니다. 코드 편집기에서 확인해 주세요.";
  for (auto [text, message] : {std::pair{"A=\"open", unclosed},
                               {"A=\"x\" y", unclosed},
                               {"A='it''s'", unclosed},
                               {"A=1\nA=2", unsupported},
                               {"plain words", unsupported},
                               {"1ABC=2", unsupported}}) {
    EXPECT_EQ(formatMessage([&] { Doc::parse(text); }), message) << text;
  }
}

TEST(EnvironmentGrammar, RewriteTouchesOnlyChangedLines) {
  struct Case {
    const char* text;
    EnvironmentChanges changes;
    const char* want;
  };
  for (const auto& c : std::vector<Case>{
           {"", {{"API_KEY", "x"}}, "API_KEY=\"x\"\n"},
           {"export FOO=1\nexport BAR=3\n", {{"FOO", "2"}}, "FOO=\"2\"\nexport BAR=3\n"},
           {"# top\n\n  KEEP = 'a'  \nX=1 # old\n", {{"X", "a\nb"}, {"NEW", ""}},
            "# top\n\n  KEEP = 'a'  \nX=\"a\\nb\"\nNEW=\"\"\n"},
           {"A=1\r\nB=2\nC=3\rD=4", {{"B", std::nullopt}}, "A=1\r\nC=3\r\nD=4\r\n"},
           {"ONLY=1\n", {{"ONLY", std::nullopt}}, ""},
           {"A=1", {{"GONE", std::nullopt}}, "A=1\n"},
       }) {
    EXPECT_EQ(Doc::rewrite(c.text, c.changes), c.want) << c.text;
  }
  for (const std::string& value : {std::string("back\\slash"), std::string("q\"uote"), std::string("$dollar"),
                                   std::string("tab\there"), std::string("cr\rlf\n")}) {
    const auto text = Doc::rewrite("", {{"V", value}});
    EXPECT_EQ(Doc::parse(text).at(0).second, value) << text;
  }
  const std::string bad = "변수 이름과 값을 확인해 주세요.";
  EXPECT_EQ(formatMessage([] { Doc::rewrite("", {{"1ABC", "x"}}); }), bad);
  EXPECT_EQ(formatMessage([] { Doc::rewrite("", {{"A-B", "x"}}); }), bad);
  EXPECT_EQ(formatMessage([] { Doc::rewrite("", {{"A", std::string("a\0b", 3)}}); }), bad);
}

class EnvironmentStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::sha256("");  // OpenSSL's one-time set-up on this thread, not on a pool thread
    dir = fs::temp_directory_path() / ("tarvik-env-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    store = std::make_unique<ProjectEnvironmentStore>(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  template <class T>
  T run(awaitable<T> task) {
    return loop.runUntilComplete(std::move(task));
  }
  void put(const char* name, const std::string& bytes) { std::ofstream(dir / name, std::ios::binary) << bytes; }
  std::string read(const char* name) {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string fileMessage(const std::function<void()>& body) {
    try {
      body();
    } catch (const EnvironmentFileError& error) {
      return error.message();
    } catch (const platform::FormatError& error) {
      return error.message();
    }
    return "accepted";
  }

  platform::EventLoop loop;
  fs::path dir;
  std::unique_ptr<ProjectEnvironmentStore> store;
};

TEST_F(EnvironmentStoreTest, ANewFileIsCreatedForItsOwnerOnly) {
  auto empty = run(store->load(ProjectEnvironment::staging));
  EXPECT_EQ(empty.text(), "");
  EXPECT_FALSE(empty.modified());
  auto saved = run(store->update(empty, {{"API_KEY", "x"}}));
  EXPECT_EQ(read(".env.staging"), "API_KEY=\"x\"\n");
  EXPECT_EQ(saved.values(), (EnvironmentValues{{"API_KEY", "x"}}));
  EXPECT_EQ(fs::status(dir / ".env.staging").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  put(".env.development", "A=1\n");
  fs::permissions(dir / ".env.development", fs::perms::owner_all | fs::perms::group_read);
  run(store->update(run(store->load(ProjectEnvironment::development)), {{"A", std::nullopt}}));
  EXPECT_EQ(read(".env.development"), "");
  EXPECT_EQ(fs::status(dir / ".env.development").permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read);
}

TEST_F(EnvironmentStoreTest, AnOutsideEditBetweenLoadAndSaveIsAConflict) {
  put(".env.production", "A=1\n");
  auto document = run(store->load(ProjectEnvironment::production));
  put(".env.production", "A=1\nB=2\n");
  EXPECT_EQ(fileMessage([&] { run(store->update(document, {{"A", "9"}})); }),
            "파일이 바뀌었어요. 새로고침한 뒤 다시 저장해 주세요.");
  EXPECT_EQ(read(".env.production"), "A=1\nB=2\n");
  // The queue goes on after a failure.
  auto fresh = run(store->load(ProjectEnvironment::production));
  EXPECT_EQ(run(store->update(fresh, {{"A", "9"}})).text(), "A=\"9\"\nB=2\n");
}

TEST_F(EnvironmentStoreTest, SizeLimitsAndWhatStandsAtThePath) {
  const std::string big = "A=" + std::string(262144 - 3, 'x') + "\n";
  put(".env.staging", big);
  auto document = run(store->load(ProjectEnvironment::staging));
  EXPECT_EQ(document.values().at(0).second.size(), 262144u - 3);
  EXPECT_EQ(fileMessage([&] { run(store->update(document, {{"A", std::string(262144 - 4, 'y')}})); }),
            ".env 파일은 256 KB 이하로 저장해 주세요.");
  EXPECT_TRUE(read(".env.staging") == big);
  put(".env.staging", big + "#");
  EXPECT_EQ(fileMessage([&] { run(store->load(ProjectEnvironment::staging)); }),
            ".env 파일은 256 KB 이하로 가져와 주세요.");

  fs::create_directory(dir / ".env.production");
  EXPECT_EQ(fileMessage([&] { run(store->load(ProjectEnvironment::production)); }),
            "환경 파일의 형식과 접근 권한을 확인해 주세요.");
  fs::create_symlink(dir / ".env.staging", dir / ".env.development");
  EXPECT_EQ(fileMessage([&] { run(store->load(ProjectEnvironment::development)); }),
            "환경 파일의 형식과 접근 권한을 확인해 주세요.");
}

TEST_F(EnvironmentStoreTest, ImportReadsAnyFileWithoutWriting) {
  const auto outside = dir / "outside.env";
  std::ofstream(outside) << "export B=2\nA='1'\n";
  EXPECT_EQ(run(store->readImport(outside)), (EnvironmentValues{{"B", "2"}, {"A", "1"}}));
  EXPECT_FALSE(fs::exists(dir / ".env.development"));
}

}  // namespace
}  // namespace tarvik
