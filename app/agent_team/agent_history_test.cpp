#include "app/agent_team/agent_history_event.hpp"
#include "app/agent_team/agent_history_store.hpp"

#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/workspace/tarvik_layout.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/base/errors.hpp"
#include "platform/crypto/content_hash.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace tarvik {
namespace agent_history_test {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

Json storedEvent() {
  return Json::parse(R"({"version":1,"id":"0f8fad5b-d9cb-469f-a165-70867728950e","runId":"1-1","taskId":"task-1",)"
                     R"("kind":"started","label":"작업 시작","timestamp":"2026-01-02T03:04:05.678Z","parents":[],)"
                     R"("details":{"title":"t"},"files":{"src/a.txt":"sha256:)" +
                     std::string(64, 'a') + R"("}})");
}

template <class F>
std::string failureOf(F&& read) {
  try {
    read();
  } catch (const platform::ArgumentError& error) {
    return "argument " + error.name() + ": " + error.message();
  } catch (const platform::FormatError& error) {
    return error.message();
  } catch (const std::exception& error) {
    return std::string("other: ") + error.what();
  }
  return "accepted";
}

TEST(AgentHistoryEvent, ReadsBackWhatItWritesAndRefusesWithTheFirstFailedCheck) {
  const auto event = AgentHistoryEvent::fromJson(storedEvent());
  EXPECT_EQ(event.toJson(), storedEvent());
  ASSERT_TRUE(event.files);
  EXPECT_EQ(event.files->front().first, "src/a.txt");

  struct Case {
    const char* key;
    Json value;
    const char* failure;
  };
  const Json absent;  // null stands for "removed"
  for (const auto& c : std::vector<Case>{
           {"version", 2, "지원하지 않는 이력 버전"},
           {"version", absent, "지원하지 않는 이력 버전"},
           {"id", "", "잘못된 이력: id"},
           {"id", "0F8FAD5B-D9CB-469F-A165-70867728950E", "잘못된 이벤트 ID"},
           {"parents", Json::parse(R"(["a", 1])"), "잘못된 이력 관계"},
           {"details", Json::array(), "잘못된 이력 관계"},
           {"files", Json::parse(R"({"../x":"sha256:)" + std::string(64, 'a') + "\"}"), "복원할 수 없는 경로: ../x"},
           {"files", Json::parse(R"({"a.txt":"md5:00"})"), "argument encoded: `sha256:` 접두사가 필요하다"},
           {"runId", "", "잘못된 이력: runId"},
           {"label", 3, "잘못된 이력: label"},
           {"timestamp", "yesterday", "잘못된 이력: timestamp"},
       }) {
    auto json = storedEvent();
    if (c.value.is_null()) {
      json.erase(c.key);
    } else {
      json[c.key] = c.value;
    }
    EXPECT_EQ(failureOf([&] { AgentHistoryEvent::fromJson(json); }), c.failure) << c.key;
  }
  auto offset = storedEvent();
  offset["timestamp"] = "2026-01-02T12:04:05.678+09:00";
  EXPECT_EQ(AgentHistoryEvent::fromJson(offset).toJson()["timestamp"], "2026-01-02T03:04:05.678Z");
}

TEST(AgentHistoryEvent, RefusesPathsThatCannotBeRestoredSafely) {
  for (const auto* path : {"", "a/", "/a", "a//b", "./a", "a/../b", "a\\b", "c:x", ".git/config", "sub/.GIT/x",
                           ".Tarvik/y", "name.", "name ", "dir/last."}) {
    EXPECT_THROW(validateHistoryPath(path), platform::FormatError) << path;
  }
  EXPECT_THROW(validateHistoryPath(std::string("a\0b", 3)), platform::FormatError);
  for (const auto* path : {"a", "src/main.cpp", ".gitignore", "dir./file", "docs/.github/x.yml", "한글/파일.md"}) {
    EXPECT_NO_THROW(validateHistoryPath(path)) << path;
  }
}

TEST(AgentHistoryEvent, CanonicalTextDoesNotDependOnTheOrderOfKeys) {
  const auto a = Json::parse(R"({"b":1,"a":{"z":[{"y":1,"x":2}],"\uFF61":0,"\uD83D\uDE00":1}})");
  const auto b = Json::parse(R"({"a":{"\uD83D\uDE00":1,"z":[{"x":2,"y":1}],"\uFF61":0},"b":1})");
  EXPECT_EQ(canonicalHistoryJson(a), canonicalHistoryJson(b));
  // By UTF-16 code units the emoji (a surrogate pair) comes before U+FF61; by bytes it would not.
  EXPECT_EQ(canonicalHistoryJson(a), "{\"a\":{\"z\":[{\"x\":2,\"y\":1}],\"\xF0\x9F\x98\x80\":1,\"\xEF\xBD\xA1\":0},\"b\":1}");
}

class AgentHistoryStoreTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    launcher = std::make_shared<ToolchainProcessLauncher>(loop.executor(), ToolchainProcessLauncher::Options{});
    store = std::make_unique<AgentHistoryStore>(base / "history" / "scope");
  }
  void TearDown() override {
    AgentHistoryStore::setCaptureProbeForTesting({});
    store.reset();
    TempWorkspace::TearDown();
  }
  AgentHistoryEvent recordFor(const std::string& task, std::optional<AgentHistoryFiles> files = std::nullopt) {
    return run(store->record(Json{{"title", "t"}}, std::move(files), "checkpoint", "사용자 체크포인트", "1-1", task));
  }
  fs::path events() const { return store->folder() / "events"; }
  void writeEvent(Json json, const std::string& name = "") {
    fs::create_directories(events());
    const std::string file = name.empty() ? json["id"].get<std::string>() + ".json" : name;
    std::ofstream(events() / file) << canonicalHistoryJson(json);
  }
  std::string readFailure() {
    return failureOf([&] { run(store->read()); });
  }
  void git(const std::string& command) {
    ASSERT_EQ(std::system(("cd '" + root.string() + "' && " + command + " >/dev/null 2>&1").c_str()), 0) << command;
  }
  std::string captureFailure() {
    return failureOf([&] { run(captureAgentFiles(*store, *launcher, root.string())); });
  }

  std::shared_ptr<ToolchainProcessLauncher> launcher;
  std::unique_ptr<AgentHistoryStore> store;
};

TEST_F(AgentHistoryStoreTest, EventsFollowTheirTasksHeadsAndReadBackInOrder) {
  EXPECT_TRUE(run(store->read()).empty());
  const auto first = recordFor("task-1");
  const auto other = recordFor("task-2");
  const auto second = recordFor("task-1");
  EXPECT_TRUE(first.parents.empty());
  EXPECT_TRUE(other.parents.empty());
  EXPECT_EQ(second.parents, std::vector<std::string>{first.id});

  const auto all = run(store->read());
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].id, first.id);
  EXPECT_EQ(all[1].id, other.id);
  EXPECT_EQ(all[2].id, second.id);
  // The file holds the canonical text of the event.
  std::ifstream in(events() / (second.id + ".json"));
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, canonicalHistoryJson(second.toJson()));
  run(store->settled());
}

TEST_F(AgentHistoryStoreTest, AnOpenStoreSeesFilesChangedOrRemovedSinceItsLastRead) {
  const auto first = recordFor("task-1");
  const auto other = recordFor("task-2");
  // Past the file system's clock tick, so that the next read keeps both decoded.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_EQ(run(store->read()).size(), 2u);

  // Rewritten in place with text of the same length, at once after the read.
  auto changed = other.toJson();
  changed["details"]["title"] = "u";
  writeEvent(changed);
  auto all = run(store->read());
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].details["title"], "u");

  fs::remove(events() / (other.id + ".json"));
  all = run(store->read());
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].id, first.id);

  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_EQ(run(store->read()).size(), 1u);
  std::ofstream(events() / (first.id + ".json")) << "{";
  EXPECT_FALSE(readFailure().empty());
}

TEST_F(AgentHistoryStoreTest, OrdersByGenerationThenTimeThenIdAndRefusesBrokenGraphs) {
  auto event = [](const char* id, const char* time, std::vector<std::string> parents) {
    auto json = storedEvent();
    json.erase("files");
    json["id"] = id;
    json["timestamp"] = time;
    json["parents"] = parents;
    return json;
  };
  const auto* parent = "00000000-0000-4000-8000-00000000000c";
  writeEvent(event("00000000-0000-4000-8000-00000000000b", "2026-01-01T00:00:01Z", {}));
  writeEvent(event("00000000-0000-4000-8000-00000000000a", "2026-01-01T00:00:01Z", {}));
  // Older than its parent, yet it comes after it.
  writeEvent(event("00000000-0000-4000-8000-000000000001", "2026-01-01T00:00:00Z", {parent}));
  writeEvent(event(parent, "2026-01-01T00:00:02Z", {}));
  writeEvent(event("00000000-0000-4000-8000-0000000000ff", "2026-01-01T00:00:00Z", {}), "stray.json.tmp");
  std::vector<std::string> ids;
  for (const auto& e : run(store->read())) ids.push_back(e.id.substr(24));
  EXPECT_EQ(ids, (std::vector<std::string>{"00000000000a", "00000000000b", "00000000000c", "000000000001"}));

  fs::remove(events() / (std::string(parent) + ".json"));
  EXPECT_EQ(readFailure(), "부모 이력이 없거나 순환 관계입니다.");
  auto foreign = event(parent, "2026-01-01T00:00:02Z", {});
  foreign["taskId"] = "task-2";
  writeEvent(foreign);
  EXPECT_EQ(readFailure(), "다른 작업의 부모 이력입니다.");
  fs::remove(events() / (std::string(parent) + ".json"));
  writeEvent(event(parent, "2026-01-01T00:00:02Z", {}), "00000000-0000-4000-8000-0000000000dd.json");
  EXPECT_EQ(readFailure(), "이력 ID 불일치");
  // A store that cannot be read takes no new event.
  EXPECT_EQ(failureOf([&] { recordFor("task-1"); }), "이력 ID 불일치");
}

TEST_F(AgentHistoryStoreTest, CapturesUpToTheLimitsAndRestoresCopies) {
  git("git init -q -b main");
  for (int i = 0; i < 1999; ++i) put("f/" + std::to_string(i) + ".txt", std::to_string(i % 7));
  put(".tarvik/history/skip.txt", "not listed");
  // Exactly 2,000 files and 8 MiB: 1,999 one-byte files and the rest in big.bin.
  put("big.bin", std::string(AgentHistoryStore::kMaxBytes - 1999, 'x'));
  const auto files = run(captureAgentFiles(*store, *launcher, root.string()));
  ASSERT_EQ(files.size(), 2000u);
  EXPECT_EQ(files.front().first, "big.bin");
  EXPECT_TRUE(std::is_sorted(files.begin(), files.end()));
  put("empty.txt", "");
  EXPECT_EQ(captureFailure(), "other: Bad state: 체크포인트는 8 MiB / 2,000개 파일까지 지원합니다.");
  fs::remove(root / "empty.txt");
  put("big.bin", std::string(AgentHistoryStore::kMaxBytes - 1999 + 1, 'x'));
  EXPECT_EQ(captureFailure(), "other: Bad state: 체크포인트는 8 MiB / 2,000개 파일까지 지원합니다.");

  // Restoring writes each file durably: a few of them show it.
  const auto event = recordFor("task-1", AgentHistoryFiles(files.begin(), files.begin() + 3));
  const auto one = run(store->restoreCopy(event));
  const auto two = run(store->restoreCopy(event));
  EXPECT_NE(one, two);
  EXPECT_EQ(one.parent_path(), store->folder() / "restored");
  EXPECT_TRUE(one.filename().string().starts_with("checkpoint-"));
  std::ifstream in(two / "f" / "1.txt");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "1");
  EXPECT_EQ(fs::file_size(one / "big.bin"), AgentHistoryStore::kMaxBytes - 1999);
  EXPECT_FALSE(fs::exists(one / ".tarvik"));

  EXPECT_EQ(failureOf([&] { run(store->restoreCopy(recordFor("task-2"))); }),
            "other: Bad state: 파일 체크포인트가 없는 이력입니다.");
}

TEST_F(AgentHistoryStoreTest, ACaptureRefusesLinksAndFilesThatChangeAndNeverReadsOutside) {
  git("git init -q -b main");
  put("a.txt", "inside");
  put("sub/b.txt", "inside too");
  std::ofstream(base / "secret.txt") << "outside secret";
  run(captureAgentFiles(*store, *launcher, root.string()));

  fs::create_symlink(base / "secret.txt", root / "link.txt");
  EXPECT_EQ(captureFailure(), "other: Bad state: 일반 파일만 기록할 수 있습니다: link.txt");
  fs::remove(root / "link.txt");

  // A link swapped in for a file after its check, and a folder swapped for a link.
  for (const auto* swapped : {"a.txt", "sub/b.txt"}) {
    AgentHistoryStore::setCaptureProbeForTesting([&, swapped](const std::string& path) {
      if (path != swapped) return;
      if (path == "a.txt") {
        fs::rename(root / "a.txt", root / "a.moved");
        fs::create_symlink(base / "secret.txt", root / "a.txt");
      } else {
        fs::rename(root / "sub", root / "sub.moved");
        fs::create_directories(base / "elsewhere");
        std::ofstream(base / "elsewhere" / "b.txt") << "outside secret";
        fs::create_directory_symlink(base / "elsewhere", root / "sub");
      }
    });
    EXPECT_EQ(captureFailure(), std::string("other: Bad state: 링크를 통한 파일은 기록할 수 없습니다: ") + swapped);
    AgentHistoryStore::setCaptureProbeForTesting({});
    fs::remove(root / (std::string(swapped) == "a.txt" ? "a.txt" : "sub"));
    if (std::string(swapped) == "a.txt") fs::rename(root / "a.moved", root / "a.txt");
    else fs::rename(root / "sub.moved", root / "sub");
  }
  const auto secret = platform::contentHashOf("outside secret");
  EXPECT_FALSE(fs::exists(TarvikLayout(store->folder()).objectFile(secret)));

  AgentHistoryStore::setCaptureProbeForTesting([&](const std::string& path) {
    if (path == "a.txt") std::ofstream(root / "a.txt", std::ios::app) << " and more";
  });
  EXPECT_EQ(captureFailure(), "other: Bad state: 기록 중 파일이 변경되었습니다: a.txt");
}

}  // namespace agent_history_test
}  // namespace tarvik
