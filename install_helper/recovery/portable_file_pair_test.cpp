#include "install_helper/recovery/portable_transaction_index.hpp"

#include "install_helper/recovery/portable_storage_fixture.hpp"
#include "install_helper/recovery/portable_user_storage.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace ferrow::recovery {
namespace file_pair_test {

namespace fs = std::filesystem;
using testing::ScratchStateHome;
using Decision = WindowsPortableValidPairDecision;

// Documents of the tests: "v" and a number; a step is forward when the number does not fall.
void validateVersion(std::string_view text) {
  if (text.size() < 2 || text.front() != 'v' || text.find_first_not_of("0123456789", 1) != std::string_view::npos) {
    throw std::runtime_error("not a version");
  }
}

Decision forwardVersion(std::string_view current, std::string_view candidate) {
  const bool forward = candidate.size() != current.size() ? candidate.size() > current.size() : candidate >= current;
  return forward ? Decision::acceptCandidate : Decision::rejectPair;
}

std::string pairMessage(const std::string& tail) { return "portable transaction index: " + tail; }

class ThrowAtStage final : public WindowsPortableTransactionStoreFaultInjector {
 public:
  explicit ThrowAtStage(int stage) : stage_(stage) {}
  void inject(int stage) override {
    if (stage == stage_) throw std::runtime_error("injected");
  }

 private:
  int stage_;
};

class ExitAtStage final : public WindowsPortableTransactionStoreFaultInjector {
 public:
  explicit ExitAtStage(int stage) : stage_(stage) {}
  void inject(int stage) override {
    if (stage == stage_) ::_exit(0);
  }

 private:
  int stage_;
};

class PortableFilePair : public ::testing::Test {
 protected:
  PortableFilePair() : folder_(openRetainedLocalAppData()) {}

  fs::path dir() const { return home_.state(); }
  std::optional<std::string> read(std::size_t limit = 64) const {
    return PortableTransactionIndex::decideCrashPair(folder_.get(), "record.json", "record.next", limit, ::geteuid(),
                                                     validateVersion, forwardVersion);
  }
  void write(std::string_view text, WindowsPortableTransactionStoreFaultInjector& injector) const {
    writePortableRecordDurably(folder_.get(), "record.json", "record.next", text, 64, ::geteuid(), validateVersion,
                               forwardVersion, injector);
  }
  void write(std::string_view text) const {
    NoWindowsPortableTransactionStoreFaultInjector none;
    write(text, none);
  }
  // Puts a file of the pair in place as the user's own, as a crashed writer leaves it.
  void place(const char* name, const std::string& text) const {
    const auto fd = createExactUserFile(folder_.get(), name, ::geteuid());
    ASSERT_EQ(::write(fd.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  std::optional<std::string> onDisk(const char* name) const {
    if (!fs::exists(dir() / name)) return std::nullopt;
    std::ifstream in(dir() / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string failure(auto&& action) const {
    try {
      action();
    } catch (const std::exception& error) {
      return error.what();
    }
    return "";
  }

  ScratchStateHome home_;
  transactions::UniqueHandle folder_;
};

TEST_F(PortableFilePair, ReadSettlesEveryCrashStateByTheTable) {
  const std::optional<std::string> none;
  struct Case {
    std::optional<std::string> current, candidate;  // nullopt: the file is absent
    std::optional<std::string> document;             // the answer
    const char* error;                               // or this failure
    std::optional<std::string> currentAfter, candidateAfter;
  };
  const Case cases[] = {
      {none, none, none, "", none, none},
      {none, "", none, "", none, none},
      {none, "v3", "v3", "", "v3", none},
      {"v2", none, "v2", "", "v2", none},
      {"v2", "", "v2", "", "v2", none},
      {"v2", "v", "v2", "", "v2", none},
      {"v2", "v2", "v2", "", "v2", none},
      {"v2", "v3", "v3", "", "v3", none},
      {"v3", "v2", none, "durable record valid pair is not a forward transition", "v3", "v2"},
      {none, "v", none, "durable record crash state is unsafe or corrupt", none, "v"},
      {"", "v3", none, "durable record crash state is unsafe or corrupt", "", "v3"},
      {"", none, none, "durable record crash state is unsafe or corrupt", "", none},
      {"x1", "v3", none, "durable record crash state is unsafe or corrupt", "x1", "v3"},
  };
  for (const Case& c : cases) {
    const std::string label = c.current.value_or("-") + "|" + c.candidate.value_or("-");
    fs::remove(dir() / "record.json");
    fs::remove(dir() / "record.next");
    if (c.current) place("record.json", *c.current);
    if (c.candidate) place("record.next", *c.candidate);
    if (*c.error != 0) {
      EXPECT_EQ(failure([&] { read(); }), pairMessage(c.error)) << label;
    } else {
      EXPECT_EQ(read(), c.document) << label;
    }
    EXPECT_EQ(onDisk("record.json"), c.currentAfter) << label;
    EXPECT_EQ(onDisk("record.next"), c.candidateAfter) << label;
  }
}

TEST_F(PortableFilePair, SizeLimitIsInclusiveAndCoversBothFiles) {
  const std::string atLimit = "v" + std::string(1'048'575, '7');
  write("v1");
  place("record.next", atLimit);
  EXPECT_EQ(read(1'048'576), atLimit);
  place("record.next", atLimit + "7");
  EXPECT_EQ(failure([&] { read(1'048'576); }), pairMessage("record exceeds size limit"));
  EXPECT_EQ(failure([&] { write("v" + std::string(64, '9')); }), pairMessage("record length is invalid"));
  EXPECT_EQ(failure([&] { write(""); }), pairMessage("record length is invalid"));
}

TEST_F(PortableFilePair, FilesThatAreNotTheUsersAloneCannotBeRead) {
  write("v1");
  fs::permissions(dir() / "record.json", fs::perms::group_read, fs::perm_options::add);
  EXPECT_EQ(failure([&] { read(); }), pairMessage("durable record crash state is unsafe or corrupt"));
  fs::permissions(dir() / "record.json", fs::perms::group_read, fs::perm_options::remove);
  EXPECT_EQ(read(), "v1");
  fs::create_hard_link(dir() / "record.json", dir() / "elsewhere");
  EXPECT_EQ(failure([&] { read(); }), pairMessage("durable record crash state is unsafe or corrupt"));
  fs::remove(dir() / "elsewhere");
  if (testing::addForeignAclEntry(dir() / "record.json")) {
    EXPECT_EQ(failure([&] { read(); }), pairMessage("durable record crash state is unsafe or corrupt"));
  }
}

TEST_F(PortableFilePair, WritesMoveOnlyForward) {
  write("v1");
  write("v1");
  write("v5");
  EXPECT_EQ(failure([&] { write("v4"); }), pairMessage("durable record update is not a forward transition"));
  EXPECT_EQ(failure([&] { write("x"); }), "not a version");
  EXPECT_EQ(onDisk("record.json"), "v5");
  EXPECT_FALSE(fs::exists(dir() / "record.next"));
  struct stat st {};
  ASSERT_EQ(::stat((dir() / "record.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(PortableFilePair, AThrowingInjectorLeavesWhatACrashWouldAndTheNextReadRepairsIt) {
  write("v1");
  ThrowAtStage atTwo(2);
  EXPECT_THROW(write("v2", atTwo), std::runtime_error);
  EXPECT_EQ(onDisk("record.next"), "v2");
  EXPECT_EQ(read(), "v2");
  EXPECT_FALSE(fs::exists(dir() / "record.next"));
}

TEST_F(PortableFilePair, AWriterKilledAtEveryStageNeverLeavesABackwardStep) {
  struct Case {
    bool firstWrite;
    int stage;
    std::optional<std::string> after;
  };
  // A first write (nothing before) and an update from v1 to v2, cut at each stage.
  const Case cases[] = {
      {true, 1, std::nullopt}, {true, 2, "v2"}, {true, 3, "v2"},
      {false, 1, "v1"},        {false, 2, "v2"}, {false, 3, "v2"},
  };
  for (const Case& c : cases) {
    fs::remove(dir() / "record.json");
    fs::remove(dir() / "record.next");
    if (!c.firstWrite) write("v1");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ExitAtStage exitAt(c.stage);
      try {
        write("v2", exitAt);
      } catch (...) {
      }
      ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "stage " << c.stage << " was not reached";
    EXPECT_EQ(read(), c.after) << c.firstWrite << " stage " << c.stage;
    EXPECT_FALSE(fs::exists(dir() / "record.next"));
    write("v2");  // the pair is settled: writing goes on
    EXPECT_EQ(read(), "v2");
  }
}

TEST_F(PortableFilePair, APartialFirstWriteBlocksThePairRatherThanGuessing) {
  place("record.next", "v");
  EXPECT_EQ(failure([&] { read(); }), pairMessage("durable record crash state is unsafe or corrupt"));
  EXPECT_EQ(failure([&] { write("v1"); }), pairMessage("durable record crash state is unsafe or corrupt"));
  EXPECT_EQ(onDisk("record.next"), "v");
}

TEST_F(PortableFilePair, ACandidateHeldByAnotherProcessIsUnsafe) {
  write("v1");
  place("record.next", "v2");
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open((dir() / "record.next").c_str(), O_RDONLY | O_CLOEXEC);
    const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    char byte = locked ? 'y' : 'n';
    (void)!::write(ready[1], &byte, 1);
    (void)!::read(release[0], &byte, 1);
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  EXPECT_EQ(failure([&] { read(); }), pairMessage("durable record crash state is unsafe or corrupt"));
  ASSERT_EQ(::write(release[1], "x", 1), 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
  EXPECT_EQ(read(), "v2");
}

}  // namespace file_pair_test
}  // namespace ferrow::recovery
