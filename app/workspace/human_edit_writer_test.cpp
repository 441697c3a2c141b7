#include "app/workspace/human_edit_writer.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "app/workspace/workspace_mutation_lane.hpp"
#include "platform/crypto/content_hash.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using platform::contentHashOf;

class WriterTest : public testing::TempWorkspace {
 protected:
  HumanWriteResult save(const std::string& path, const std::string& bytes, std::optional<std::string> expected = std::nullopt) {
    return run(w().write(path, bytes, std::move(expected)));
  }
  static HumanWriteResult failed(HumanWriteRefusal refusal, std::string message) {
    return HumanWriteFailed{refusal, std::move(message)};
  }
  static HumanWriteResult applied(const std::string& bytes) { return HumanWriteApplied{contentHashOf(bytes).hex()}; }

  void SetUp() override {
    TempWorkspace::SetUp();
    owned = std::make_unique<HumanEditWriter>(
        root, [this](const std::string& path, const std::string& hash) { announced.emplace_back(path, hash); });
  }

  std::vector<std::pair<std::string, std::string>> announced;
  std::unique_ptr<HumanEditWriter> owned;
  HumanEditWriter& w() { return *owned; }
};

TEST_F(WriterTest, AStaleSaveIsRefusedAndLosesNothing) {
  put("a.txt", "theirs");
  const auto stale = contentHashOf("mine before").hex();
  EXPECT_EQ(save("a.txt", "mine", stale),
            failed(HumanWriteRefusal::changedOnDisk,
                   "그동안 파일이 바뀌었어요. 편집 내용을 보존한 채 현재 파일을 다시 확인해 주세요."));
  EXPECT_EQ(get("a.txt"), "theirs");

  // Bytes equal to the disk's are not written again (the file keeps its inode).
  struct stat before{};
  ::stat((root / "a.txt").c_str(), &before);
  EXPECT_EQ(save("a.txt", "theirs", stale), applied("theirs"));
  struct stat after{};
  ::stat((root / "a.txt").c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_TRUE(announced.empty());

  EXPECT_EQ(save("a.txt", "mine", contentHashOf("theirs").hex()), applied("mine"));
  EXPECT_EQ(get("a.txt"), "mine");
  EXPECT_EQ(announced, (std::vector<std::pair<std::string, std::string>>{{"a.txt", contentHashOf("mine").hex()}}));

  const std::string gone = "파일이 없어지거나 종류가 바뀌었어요. 현재 파일을 확인해 주세요.";
  fs::create_directories(root / "folder");
  EXPECT_EQ(save("folder", "x", stale), failed(HumanWriteRefusal::changedOnDisk, gone));
  EXPECT_EQ(save("missing.txt", "x", stale), failed(HumanWriteRefusal::changedOnDisk, gone));
  EXPECT_EQ(save("new/deep/file.txt", "x"), applied("x"));
  EXPECT_EQ(get("new/deep/file.txt"), "x");
  EXPECT_EQ(tree("new/deep"), std::vector<std::string>{"new/deep/file.txt"});
}

TEST_F(WriterTest, ASaveExpectingNoFileCreatesItButLeavesWhatCameInItsPlace) {
  const std::string absent(kNoFileOnDisk);
  const std::string changed = "그동안 파일이 바뀌었어요. 편집 내용을 보존한 채 현재 파일을 다시 확인해 주세요.";
  EXPECT_EQ(save("gone/back.txt", "mine", absent), applied("mine"));
  EXPECT_EQ(get("gone/back.txt"), "mine");
  // Already holding the bytes: nothing to write.
  EXPECT_EQ(save("gone/back.txt", "mine", absent), applied("mine"));
  EXPECT_EQ(announced.size(), 1u);
  // Someone else's file, or a folder, took the place meanwhile.
  put("taken.txt", "theirs");
  EXPECT_EQ(save("taken.txt", "mine", absent), failed(HumanWriteRefusal::changedOnDisk, changed));
  EXPECT_EQ(get("taken.txt"), "theirs");
  fs::create_directories(root / "folder");
  EXPECT_EQ(save("folder", "mine", absent), failed(HumanWriteRefusal::changedOnDisk, changed));
  EXPECT_TRUE(fs::is_directory(root / "folder"));
}

TEST_F(WriterTest, PathsAreConfinedToTheFolderAndItsEditorSettings) {
  fs::create_directories(base / "outside");
  fs::create_directory_symlink(base / "outside", root / "escape");
  const std::vector<std::tuple<std::string, HumanWriteRefusal, std::string>> refused{
      {"   ", HumanWriteRefusal::invalidPath, "빈 경로입니다"},
      {"/etc/passwd", HumanWriteRefusal::invalidPath, "워크스페이스 상대 경로여야 합니다"},
      {"../b.txt", HumanWriteRefusal::invalidPath, "경로에 `..` 를 쓸 수 없습니다"},
      {"a/../../b.txt", HumanWriteRefusal::invalidPath, "경로에 `..` 를 쓸 수 없습니다"},
      {".tarvik/locks/edit_locks.json", HumanWriteRefusal::tarvikDirectory,
       ".tarvik/ 안에는 쓸 수 없습니다 (.tarvik/editor/ 제외)"},
      {".tarvik", HumanWriteRefusal::tarvikDirectory, ".tarvik/ 안에는 쓸 수 없습니다 (.tarvik/editor/ 제외)"},
      {"escape/x.txt", HumanWriteRefusal::outsideWorkspace, "워크스페이스 밖을 가리킵니다"},
      {".", HumanWriteRefusal::outsideWorkspace, "워크스페이스 밖을 가리킵니다"},
  };
  for (const auto& [path, refusal, message] : refused) {
    EXPECT_EQ(save(path, "x"), failed(refusal, message)) << path;
  }
  EXPECT_EQ(run(w().read(".tarvik/locks/edit_locks.json")),
            DocumentReadResult(DocumentReadFailed{DocumentReadRefusal::notAllowed,
                                                  ".tarvik/ 안에는 쓸 수 없습니다 (.tarvik/editor/ 제외)"}));
  EXPECT_TRUE(fs::is_empty(base / "outside"));
  EXPECT_EQ(save("a/../b.txt", "b"), applied("b"));
  EXPECT_EQ(get("b.txt"), "b");
  EXPECT_EQ(save(".tarvik/editor/run_configurations.json", "{}"), applied("{}"));
}

TEST_F(WriterTest, PathsAndNamesHoldingNulOrTooLongAreRefusedAtEveryEntry) {
  using namespace std::string_literals;
  put("a.txt", "a0");
  put("sub/keep.txt", "k");
  fs::create_directories(base / "outside");
  const std::string nul = "경로에 NUL 문자를 쓸 수 없습니다";
  const std::string tooLong = "이름이 너무 깁니다 (한 이름은 255바이트까지)";
  using R = HumanFileMutationResult;
  auto rejected = [](std::string m) { return R(HumanFileMutationRejected{std::move(m)}); };
  // The kernel reads "..\0" as "..": each of these once reached beside the folder.
  const std::vector<std::pair<std::string, std::string>> paths{
      {"zz/..\0/..\0/escaped.txt"s, nul},
      {"zz/..\0/.tarvik/planted.txt"s, nul},
      {"a.txt\0x"s, nul},
      {"sub/" + std::string(256, 'n'), tooLong},
  };
  for (const auto& [path, message] : paths) {
    SCOPED_TRACE(message);
    EXPECT_EQ(save(path, "x"), failed(HumanWriteRefusal::invalidPath, message));
    EXPECT_EQ(save(path, "x", contentHashOf("a0").hex()), failed(HumanWriteRefusal::invalidPath, message));
    EXPECT_EQ(run(w().read(path)), DocumentReadResult(DocumentReadFailed{DocumentReadRefusal::notAllowed, message}));
    EXPECT_EQ(run(w().renameEntry(path, "b.txt")), rejected(message));
    EXPECT_EQ(run(w().move(path, "sub")), rejected(message));
    EXPECT_EQ(run(w().move("a.txt", path)), rejected(message));
    EXPECT_EQ(run(w().createDirectory(path, "d")), rejected(message));
    EXPECT_EQ(run(w().importBytes(path, "i.txt", "x")), rejected(message));
  }
  for (const auto& name : {"..\0"s, "b\0.txt"s}) {
    EXPECT_EQ(run(w().renameEntry("a.txt", name)), rejected("올바른 이름이 아닙니다"));
    EXPECT_EQ(run(w().createDirectory("", name)), rejected("올바른 폴더 이름이 아닙니다"));
    EXPECT_EQ(run(w().importBytes("", name, "x")), rejected("올바른 파일 이름이 아닙니다"));
  }
  EXPECT_EQ(tree(), (std::vector<std::string>{"a.txt", "sub", "sub/keep.txt"}));
  EXPECT_TRUE(fs::is_empty(base / "outside"));
  EXPECT_FALSE(fs::exists(base / "escaped.txt"));
  EXPECT_EQ(get("a.txt"), "a0");
}

TEST_F(WriterTest, LinksAreWrittenWhereTheyLeadAndKeepFileModes) {
  put("real/script.sh", "#!/bin/sh\n");
  ::chmod((root / "real/script.sh").c_str(), 0755);
  fs::create_symlink(root / "real/script.sh", root / "run.sh");
  fs::create_symlink(base / "secret.txt", root / "out.txt");
  std::ofstream(base / "secret.txt") << "secret";
  fs::create_symlink(root / ".tarvik/locks/edit_locks.json", root / "sneaky.json");

  EXPECT_EQ(save("run.sh", "#!/bin/sh\necho hi\n"), applied("#!/bin/sh\necho hi\n"));
  EXPECT_TRUE(fs::is_symlink(root / "run.sh"));
  EXPECT_EQ(get("real/script.sh"), "#!/bin/sh\necho hi\n");
  struct stat st{};
  ::stat((root / "real/script.sh").c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0755u);

  EXPECT_EQ(save("out.txt", "x"), failed(HumanWriteRefusal::outsideWorkspace, "워크스페이스 밖을 가리킵니다"));
  EXPECT_TRUE(fs::is_symlink(root / "out.txt"));
  std::ifstream in(base / "secret.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "secret");
  put(".tarvik/locks/edit_locks.json", "{}");
  EXPECT_EQ(save("sneaky.json", "x").index(), 1u);
  EXPECT_EQ(get(".tarvik/locks/edit_locks.json"), "{}");
}

TEST_F(WriterTest, ReadsTextImagesAndFailures) {
  put("a.txt", "héllo");
  EXPECT_EQ(run(w().read("a.txt")), DocumentReadResult(DocumentRead{"héllo", contentHashOf("héllo").hex()}));
  put("bad.txt", "\xff\xfe");
  const auto bad = std::get<DocumentReadFailed>(run(w().read("bad.txt")));
  EXPECT_EQ(bad.refusal, DocumentReadRefusal::notText);
  EXPECT_TRUE(bad.message.starts_with("텍스트로 읽을 수 없습니다: "));
  fs::create_directories(root / "dir");
  EXPECT_EQ(run(w().read("dir")), DocumentReadResult(DocumentReadFailed{DocumentReadRefusal::notFound, "dir 가 없습니다"}));
  put("pic.PNG", "");
  fs::resize_file(root / "pic.PNG", 33'554'432);
  EXPECT_EQ(run(w().read("pic.PNG")), DocumentReadResult(DocumentImageRead{(root / "pic.PNG").string()}));
  fs::resize_file(root / "pic.PNG", 33'554'433);
  EXPECT_EQ(run(w().read("pic.PNG")),
            DocumentReadResult(DocumentReadFailed{DocumentReadRefusal::ioFailure, "32 MB보다 큰 이미지는 미리볼 수 없습니다"}));
}

TEST_F(WriterTest, EntriesAreRenamedMovedCreatedAndImported) {
  put("Readme.md", "r");
  put("src/a/x.txt", "x");
  put("other.txt", "o");
  using R = HumanFileMutationResult;
  auto rejected = [](std::string m) { return R(HumanFileMutationRejected{std::move(m)}); };
  auto applied = [](std::string p) { return R(HumanFileMutationApplied{std::move(p)}); };
  EXPECT_EQ(run(w().renameEntry("Readme.md", "a/b")), rejected("올바른 이름이 아닙니다"));
  EXPECT_EQ(run(w().renameEntry("Readme.md", "Readme.md")), rejected("이름이 바뀌지 않았습니다"));
  EXPECT_EQ(run(w().renameEntry("Readme.md", "other.txt")), rejected("같은 이름의 파일이나 폴더가 이미 있습니다"));
  EXPECT_EQ(run(w().renameEntry("nothing", "x")), rejected("이름을 바꿀 파일이나 폴더가 없습니다"));
  EXPECT_EQ(run(w().renameEntry("Readme.md", "README.md")), applied("README.md"));
  EXPECT_EQ(run(w().move("src", "src/a")), rejected("폴더를 자기 하위로 옮길 수 없습니다"));
  EXPECT_EQ(run(w().move("src/a/x.txt", "src/a")), rejected("이미 이 폴더에 있습니다"));
  EXPECT_EQ(run(w().move("other.txt", "nowhere")), rejected("대상 폴더를 찾을 수 없습니다"));
  EXPECT_EQ(run(w().move("other.txt", "src/a")), applied("src/a/other.txt"));
  EXPECT_EQ(run(w().createDirectory("src", "..")), rejected("올바른 폴더 이름이 아닙니다"));
  EXPECT_EQ(run(w().createDirectory("src", "new")), applied("src/new"));
  EXPECT_EQ(run(w().createDirectory("src", "new")), rejected("같은 이름의 파일이나 폴더가 이미 있습니다"));
  EXPECT_EQ(run(w().createDirectory("missing", "new")), rejected("대상 폴더를 찾을 수 없습니다"));
  EXPECT_EQ(run(w().importBytes("src/new", "img.png", "png")), applied("src/new/img.png"));
  const auto again = run(w().importBytes("src/new", "img.png", "other"));
  EXPECT_EQ(again, rejected(std::make_error_code(std::errc::file_exists).message()));
  EXPECT_EQ(get("src/new/img.png"), "png");
  EXPECT_EQ(run(w().importBytes("", ".tarvik", "x")),
            rejected(".tarvik/ 안에는 쓸 수 없습니다 (.tarvik/editor/ 제외)"));
}

TEST_F(WriterTest, OneFoldersMutationsRunInCallOrder) {
  WorkspaceMutationLane lane(root);
  std::vector<int> order;
  auto slow = [&]() -> awaitable<void> {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, std::chrono::milliseconds(30));
    co_await timer.async_wait(boost::asio::use_awaitable);
    order.push_back(1);
    throw std::runtime_error("first fails");
  };
  auto quick = [&]() -> awaitable<void> {
    order.push_back(2);
    co_return;
  };
  auto both = [&]() -> awaitable<void> {
    using namespace boost::asio::experimental::awaitable_operators;
    auto first = [&]() -> awaitable<void> {
      try {
        co_await lane.run(slow);
      } catch (const std::runtime_error&) {
      }
    };
    auto second = [&]() -> awaitable<void> { co_await WorkspaceMutationLane(root / "." ).run(quick); };
    co_await (first() && second());
  };
  run(both());
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_FALSE(lane.isBusy());

  // Two writers of one folder: the second save, made expecting the first one's content,
  // finds it on disk.
  HumanEditWriter other(root);
  HumanWriteResult second;
  auto saves = [&]() -> awaitable<void> {
    using namespace boost::asio::experimental::awaitable_operators;
    auto one = [&]() -> awaitable<void> { co_await w().write("same.txt", "1"); };
    auto two = [&]() -> awaitable<void> { second = co_await other.write("same.txt", "2", contentHashOf("1").hex()); };
    co_await (one() && two());
  };
  run(saves());
  EXPECT_EQ(second, HumanWriteResult(HumanWriteApplied{contentHashOf("2").hex()}));
  EXPECT_EQ(get("same.txt"), "2");
  EXPECT_EQ(tree(""), (std::vector<std::string>{"same.txt"}));
}

}  // namespace
}  // namespace tarvik
