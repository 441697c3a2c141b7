#include "install_helper/transactions/windows_transaction_journal.hpp"

#include "install_helper/transactions/windows_transaction_journal_error.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace ferrow::transactions {
namespace journal_test {

namespace fs = std::filesystem;
using State = WindowsTransactionJournalState;

const std::string kId = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string kOtherId = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

WindowsTransactionJournalRecord sampleRecord(State state = State::prepared) {
  const WindowsTransactionNames names = makeWindowsTransactionNames("app", kId);
  WindowsTransactionJournalRecord r;
  r.transactionId = kId;
  r.ownerProcessId = 4242;
  r.ownerProcessStartIdentity = 0x1234567890ULL;
  r.targetName = "app";
  r.originalStageParentPath = "/var/lib/tarvik/stage";
  r.originalStageName = "stage-1";
  r.preparedName = names.preparedName;
  r.backupName = names.backupName;
  r.lockName = names.lockName;
  r.parentIdentity = {.volumeSerial = 2049, .fileId = {1, 2, 3}, .attributes = 040755, .numberOfLinks = 3, .directory = true};
  r.stageParentIdentity = r.parentIdentity;
  r.targetIdentity = {.volumeSerial = 2049, .fileId = {9}, .attributes = 040755, .numberOfLinks = 2, .directory = true};
  r.stageIdentity = {.volumeSerial = 2049, .fileId = {0xab, 0xcd}, .attributes = 040700, .numberOfLinks = 2, .directory = true};
  const std::string digest(64, 'a');
  r.expectedPayloadIdentity = {.packageId = "tarvik.desktop",
                               .authenticodePublisher = "Tarvik Labs",
                               .packageIdentitySha256 = digest,
                               .stageProvenanceSha256 = digest,
                               .artifactSha256 = digest,
                               .executableRelativePath = "bin/tarvik",
                               .executableSha256 = digest,
                               .payloadSealSha256 = digest};
  r.state = state;
  return r;
}

std::string messageOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const WindowsTransactionJournalError& error) {
    return error.what();
  }
  return "";
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(WindowsTransactionNamesTest, DerivesEveryNameFromTargetAndId) {
  const WindowsTransactionNames n = makeWindowsTransactionNames("Tarvik", kId);
  EXPECT_EQ(n.preparedName, ".Tarvik.ferrow-" + kId + ".prepared");
  EXPECT_EQ(n.backupName, ".Tarvik.ferrow-" + kId + ".backup");
  EXPECT_EQ(n.journalName, ".Tarvik.ferrow-" + kId + ".journal.json");
  EXPECT_EQ(n.journalNextName, ".Tarvik.ferrow-" + kId + ".journal.json.next");
  EXPECT_EQ(n.lockNextName, ".Tarvik.ferrow-" + kId + ".lock.next");
  EXPECT_EQ(n.lockName, ".Tarvik.ferrow.lock");
  EXPECT_EQ(messageOf([] { makeWindowsTransactionNames("app", "0F8FAD5B-D9CB-469F-A165-70867728950E"); }),
            "transaction ID must be a lowercase UUIDv4");
  EXPECT_EQ(messageOf([] { makeWindowsTransactionNames("a/b", kId); }),
            "alternateDataStreamRejected: expected one Windows path component");
}

TEST(WindowsTransactionJournalParse, RoundTripsAndAcceptsAnUpperCaseFileId) {
  const WindowsTransactionJournalRecord r = sampleRecord(State::backupCreated);
  const std::string text = r.toCanonicalJson();
  EXPECT_EQ(parseWindowsTransactionJournal(text).toCanonicalJson(), text);
  const std::string lower = formatFileIdHex(r.stageIdentity.fileId);
  ASSERT_EQ(lower.substr(0, 4), "abcd");
  std::string upper = lower;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(parseWindowsTransactionJournal(replaced(text, lower, upper)).stageIdentity, r.stageIdentity);
}

TEST(WindowsTransactionJournalParse, RefusesEveryMalformedOrForeignJournal) {
  const std::string text = sampleRecord().toCanonicalJson();
  auto with = [](const std::function<void(WindowsTransactionJournalRecord&)>& change) {
    WindowsTransactionJournalRecord r = sampleRecord();
    change(r);
    return r.toCanonicalJson();
  };
  const WindowsTransactionNames other = makeWindowsTransactionNames("app", kOtherId);
  const std::string authority = "journal authority fields do not match derived values";
  const std::pair<std::string, std::string> cases[] = {
      {"", "journal length rejected"},
      {std::string(65537, ' '), "journal length rejected"},
      {replaced(text, "{\"backupName\":", "{ \"backupName\":"), "journal is not canonical JSON"},
      {"{\"transactionId\":\"" + kId + "\"," + replaced(text, ",\"transactionId\":\"" + kId + "\"", "").substr(1),
       "journal is not canonical JSON"},
      {text.substr(0, 100), "journal JSON is corrupt or torn"},
      {replaced(text, "{\"backupName\"", "{\"aExtra\":1,\"backupName\""), "journal has unknown or missing fields"},
      {replaced(text, "\"ownerProcessStartIdentity\":78187493520,", ""), "journal has unknown or missing fields"},
      {replaced(text, "\"state\":\"prepared\"", "\"state\":\"Prepared\""), "unknown journal state"},
      {replaced(text, formatFileIdHex(sampleRecord().stageIdentity.fileId), std::string(31, '0') + "g"),
       "invalid journal file ID"},
      {with([](auto& r) { r.expectedPayloadIdentity.packageId.clear(); }), "empty payload identity field"},
      {with([](auto& r) { r.expectedPayloadIdentity.payloadSealSha256 = std::string(64, 'A'); }), "invalid journal SHA-256"},
      {with([&](auto& r) { r.preparedName = other.preparedName; }), authority},
      {with([&](auto& r) { r.lockName = ".app.ferrow-" + kId + ".lock"; }), authority},
      {with([](auto& r) { r.schemaVersion = 1; }), authority},
      {with([](auto& r) { r.ownerProcessId = 0; }), authority},
      {with([](auto& r) { r.originalStageParentPath = "var/lib"; }), authority},
      {with([](auto& r) { r.originalStageParentPath = "/var/../lib"; }), authority},
      {with([](auto& r) { r.originalStageParentPath = "/var/lib/"; }), authority},
      {with([](auto& r) { r.originalStageName = "app"; }), authority},
      {with([](auto& r) { r.stageParentIdentity.directory = false; }), authority},
      {replaced(text, "\"originalStageName\":\"stage-1\"", "\"originalStageName\":\"a\\u00ff\\u00fe\""), ""},
      {replaced(text, "\"targetName\":\"app\"", "\"targetName\":\"\\u00c0\""), ""},
  };
  for (const auto& [bytes, message] : cases) {
    const std::string got = messageOf([&] { parseWindowsTransactionJournal(bytes); });
    if (message.empty()) {
      EXPECT_FALSE(got.empty()) << bytes;  // not valid UTF-8, or not canonical: refused either way
    } else {
      EXPECT_EQ(got, message) << bytes;
    }
  }
}

TEST(WindowsTransactionJournalParse, SuccessorsAndTornPrefixes) {
  const WindowsTransactionJournalRecord prepared = sampleRecord(State::prepared);
  const std::pair<State, std::vector<State>> allowed[] = {
      {State::prepared, {State::prepared, State::backupCreated}},
      {State::backupCreated, {State::backupCreated, State::targetActivated}},
      {State::targetActivated, {State::targetActivated, State::completed}},
      {State::completed, {State::completed}},
      {State::manualActionRequired, {State::manualActionRequired}},
  };
  for (const auto& [from, to] : allowed) {
    for (State candidate : {State::prepared, State::backupCreated, State::targetActivated, State::completed,
                            State::manualActionRequired}) {
      const bool want = std::find(to.begin(), to.end(), candidate) != to.end();
      EXPECT_EQ(sampleRecord(from).acceptsSuccessor(sampleRecord(candidate)), want)
          << journalStateText(from) << " -> " << journalStateText(candidate);
    }
  }
  WindowsTransactionJournalRecord moved = prepared;
  moved.ownerProcessId = 1;
  EXPECT_FALSE(prepared.acceptsSuccessor(moved));

  const std::string next = sampleRecord(State::backupCreated).toCanonicalJson();
  EXPECT_TRUE(prepared.isTornPrefix(""));
  EXPECT_TRUE(prepared.isTornPrefix(next.substr(0, next.size() - 1)));
  EXPECT_FALSE(prepared.isTornPrefix(next));
  const std::string skipped = sampleRecord(State::targetActivated).toCanonicalJson();
  EXPECT_FALSE(prepared.isTornPrefix(skipped.substr(0, skipped.find("targetActivated") + 2)));
}

class JournalFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ferrow-journal-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    parent_ = UniqueHandle(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  void TearDown() override { fs::remove_all(root_); }

  void put(const std::string& name, const std::string& bytes) {
    std::ofstream(root_ / name, std::ios::binary) << bytes;
  }
  void clear() {
    for (const auto& entry : fs::directory_iterator(root_)) fs::remove_all(entry.path());
  }
  WindowsTransactionJournal journal(WindowsTransactionFaultInjector* injector = nullptr) {
    return WindowsTransactionJournal(parent_.get(), names_, injector);
  }
  std::string loadedText() {
    const auto record = journal().loadDurable();
    return record ? record->toCanonicalJson() : "none";
  }

  fs::path root_;
  UniqueHandle parent_;
  WindowsTransactionNames names_ = makeWindowsTransactionNames("app", kId);
};

TEST_F(JournalFiles, LoadDecidesBetweenJournalAndCandidate) {
  const std::string prepared = sampleRecord(State::prepared).toCanonicalJson();
  const std::string backup = sampleRecord(State::backupCreated).toCanonicalJson();
  const std::string activated = sampleRecord(State::targetActivated).toCanonicalJson();
  struct Case {
    std::optional<std::string> durable;
    std::optional<std::string> next;
    std::string result;  // the loaded text, "none", or the error message
    bool nextRemains;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, "none", false},
      {prepared, std::nullopt, prepared, false},
      {std::nullopt, "", "none", false},
      {std::nullopt, prepared, prepared, false},
      {std::nullopt, backup, "initial journal candidate is not authoritative", true},
      {std::nullopt, prepared.substr(0, 50), "initial journal candidate is not authoritative", true},
      {prepared, "", prepared, false},
      {backup, activated.substr(0, 100), backup, false},
      {prepared, backup, backup, false},
      {prepared, activated, "journal candidate is not a strict forward transition", true},
      {prepared, "garbage", "journal candidate is not a strict forward transition", true},
      {"", prepared, "durable journal is empty or corrupt", true},
      {"{}", std::nullopt, "durable journal is empty or corrupt", false},
  };
  for (const Case& c : cases) {
    clear();
    if (c.durable) put(names_.journalName, *c.durable);
    if (c.next) put(names_.journalNextName, *c.next);
    std::string got;
    try {
      got = loadedText();
    } catch (const WindowsTransactionJournalError& error) {
      got = error.what();
    }
    EXPECT_EQ(got, c.result) << (c.durable ? c.durable->substr(0, 40) : "-") << " / " << (c.next ? c.next->substr(0, 40) : "-");
    EXPECT_EQ(fs::exists(root_ / names_.journalNextName), c.nextRemains) << got;
  }
  clear();
  put(names_.journalName, std::string(65537, 'x'));
  EXPECT_EQ(messageOf([&] { journal().loadDurable(); }), "journal candidate exceeds size limit");
}

TEST_F(JournalFiles, PersistOnlyMovesForward) {
  WindowsTransactionJournal j = journal();
  const std::string refused = "journal persistence is not a strict forward transition";
  EXPECT_EQ(messageOf([&] { j.persist(sampleRecord(State::backupCreated)); }), refused);
  j.persist(sampleRecord(State::prepared));
  j.persist(sampleRecord(State::prepared));
  EXPECT_EQ(messageOf([&] { j.persist(sampleRecord(State::completed)); }), refused);
  EXPECT_EQ(messageOf([&] { j.persist(sampleRecord(State::manualActionRequired)); }), refused);
  j.persist(sampleRecord(State::backupCreated));
  EXPECT_EQ(loadedText(), sampleRecord(State::backupCreated).toCanonicalJson());
  EXPECT_FALSE(fs::exists(root_ / names_.journalNextName));
  j.remove();
  EXPECT_FALSE(fs::exists(root_ / names_.journalName));
  j.remove();
  EXPECT_EQ(loadedText(), "none");
}

class ExitAtPoint final : public WindowsTransactionFaultInjector {
 public:
  explicit ExitAtPoint(int point) : point_(point) {}
  void reachFaultPoint(int point) override {
    if (point == point_) ::_exit(0);
  }

 private:
  int point_;
};

// Runs `body` in a forked child and returns what it wrote to its pipe.
std::string inChild(const std::function<std::string()>& body) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string out;
    try {
      out = body();
    } catch (const std::exception& error) {
      out = std::string("error: ") + error.what();
    }
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return out;
}

// A process that dies at any numbered point of persist leaves the old journal or the new
// one: never neither, never a load that fails.
TEST_F(JournalFiles, DyingAtEveryFaultPointLeavesTheOldOrTheNewJournal) {
  const std::pair<std::optional<State>, State> steps[] = {
      {std::nullopt, State::prepared},
      {State::prepared, State::backupCreated},
      {State::backupCreated, State::targetActivated},
      {State::targetActivated, State::completed},
  };
  const int firstPoint[] = {0, 8, 13, 15};
  int covered = 0;
  for (std::size_t s = 0; s < std::size(steps); ++s) {
    const auto& [from, to] = steps[s];
    const std::string oldText = from ? sampleRecord(*from).toCanonicalJson() : "none";
    const std::string newText = sampleRecord(to).toCanonicalJson();
    for (int point : {firstPoint[s], 17, 18, 19, 20, 21, firstPoint[s] + 1}) {
      clear();
      if (from) put(names_.journalName, oldText);
      inChild([&] {
        ExitAtPoint injector(point);
        journal(&injector).persist(sampleRecord(to));
        return std::string();
      });
      const std::string loaded = inChild([&] { return loadedText(); });
      EXPECT_TRUE(loaded == oldText || loaded == newText)
          << journalStateText(to) << " point " << point << ": " << loaded.substr(0, 80);
      // The load settled the files: a second one agrees and no candidate is left.
      EXPECT_EQ(loadedText(), loaded);
      EXPECT_FALSE(fs::exists(root_ / names_.journalNextName)) << point;
      ++covered;
    }
  }
  EXPECT_EQ(covered, 28);
}

}  // namespace journal_test
}  // namespace ferrow::transactions
