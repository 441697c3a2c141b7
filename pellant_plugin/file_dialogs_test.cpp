#include "pellant_plugin/file_dialogs.hpp"

#include "engine/embedding/standard_codec.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/base/overloaded.hpp"
#include "platform/dbus/dbus_test_support.hpp"
#include "platform/dbus/fake_file_chooser.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <list>
#include <optional>

namespace pellant {
namespace {

using namespace std::chrono_literals;
using tarvik::awaitable;
using tarvik::engine::EncodableList;
using tarvik::engine::EncodableMap;
using tarvik::engine::EncodableValue;
using tarvik::engine::MethodError;
using tarvik::engine::MethodNotImplemented;
using tarvik::engine::MethodReply;
using tarvik::engine::MethodSuccess;
using tarvik::platform::DbusConnection;
using tarvik::platform::DbusVariant;
using tarvik::platform::kPortalBusName;
using tarvik::platform::kPortalObjectPath;
using tarvik::platform::dbus_testing::Answer;
using tarvik::platform::dbus_testing::Asked;
using tarvik::platform::dbus_testing::FakeFileChooser;

EncodableMap map(std::initializer_list<std::pair<const EncodableValue, EncodableValue>> entries) {
  return EncodableMap(entries);
}

MethodReply success(EncodableValue value) { return MethodSuccess{std::move(value)}; }

class FileDialogsTest : public ::testing::Test {
 protected:
  /// Puts a fake file chooser on the bus.
  FakeFileChooser& startPortal() {
    auto connection = loop.runUntilComplete(tarvik::platform::dbus_testing::connectForTest(loop.executor()));
    portal = std::make_unique<FakeFileChooser>(std::move(connection));
    loop.runUntilComplete(portal->own());
    return *portal;
  }

  /// Calls `method` and runs the loop until it is answered.
  MethodReply call(const std::string& method, EncodableValue arguments = {}) {
    tarvik::platform::SharedResult<std::vector<std::uint8_t>> answer;
    tarvik::engine::BinaryReply reply([answer](std::vector<std::uint8_t> bytes) mutable { answer.set(std::move(bytes)); });
    dialogs.handleMethodCall({method, std::move(arguments)}, tarvik::engine::MethodResult(std::move(reply)));
    auto bytes = loop.runUntilComplete(answer.get());
    if (bytes.empty()) return MethodNotImplemented{};
    return std::visit([](auto envelope) -> MethodReply { return envelope; },
                      tarvik::engine::StandardMethodCodec::decodeEnvelope(bytes));
  }

  tarvik::platform::dbus_testing::PrivateSessionBus bus;
  tarvik::platform::EventLoop loop;
  std::unique_ptr<FakeFileChooser> portal;
  std::uint64_t windowId = 0;
  FileDialogs dialogs{loop.executor(), [this] { return windowId; }};
};

std::string describe(const MethodReply& reply) {
  return std::visit(tarvik::platform::Overloaded{
                        [](const MethodSuccess& s) { return "success " + tarvik::engine::describe(s.value); },
                        [](const MethodError& e) { return "error " + e.code + " " + e.message.value_or("-"); },
                        [](const MethodNotImplemented&) { return std::string("not implemented"); },
                    },
                    reply);
}

TEST_F(FileDialogsTest, EachDialogAsksTheFileChooserAndAnswersWithLocalPathsOnly) {
  struct Case {
    const char* method;
    std::vector<std::string> uris;
    const char* portalMethod;
    const char* multiple;
    const char* directory;
    MethodReply reply;
  };
  const std::vector<Case> cases = {
      {"pickFile", {"file:///home/ana/a%20b.txt"}, "OpenFile", "", "", success("/home/ana/a b.txt")},
      {"pickFile", {"https://example.com/a.txt"}, "OpenFile", "", "", success({})},
      {"pickFiles",
       {"file:///a", "https://example.com/b", "file://elsewhere/c", "file://localhost/d", "file:///e%2Ff", "file:///g"},
       "OpenFile", "true", "", success(EncodableList{"/a", "/d", "/g"})},
      {"pickFiles", {}, "OpenFile", "true", "", success(EncodableList{})},
      {"pickDirectory", {"file:///srv/x"}, "OpenFile", "", "true", success("/srv/x")},
      {"pickDirectories", {"file:///srv/x", "file:///srv/y"}, "OpenFile", "true", "true",
       success(EncodableList{"/srv/x", "/srv/y"})},
      {"pickSaveLocation", {"file:///tmp/out.txt"}, "SaveFile", "", "",
       success(map({{"path", "/tmp/out.txt"}, {"activeFilterIndex", {}}}))},
      {"pickSaveLocation", {"sftp://host/out.txt"}, "SaveFile", "", "", success({})},
  };
  auto& fake = startPortal();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + (c.uris.empty() ? "" : c.uris[0]));
    fake.next = Answer{0, c.uris};
    EXPECT_EQ(describe(call(c.method)), describe(c.reply));
    ASSERT_FALSE(fake.asked.empty());
    const Asked& asked = fake.asked.back();
    EXPECT_EQ(asked.method, c.portalMethod);
    EXPECT_EQ(asked.option("multiple"), c.multiple);
    EXPECT_EQ(asked.option("directory"), c.directory);
    EXPECT_EQ(asked.parent, "");
  }
}

TEST_F(FileDialogsTest, CancellationIsNullOrAnEmptyList) {
  auto& fake = startPortal();
  for (auto [method, reply] : {std::pair{"pickFile", success({})}, {"pickFiles", success(EncodableList{})},
                               {"pickDirectory", success({})}, {"pickDirectories", success(EncodableList{})},
                               {"pickSaveLocation", success({})}}) {
    // A cancelling portal may still send what was selected: it is not an answer.
    fake.next = Answer{1, {"file:///selected"}};
    EXPECT_EQ(describe(call(method)), describe(reply)) << method;
  }
}

TEST_F(FileDialogsTest, FailuresAreTheDialogErrors) {
  const std::vector<std::pair<const char*, const char*>> withoutPortal = {
      {"pickFile", "error dialog_create_failed No file chooser: the desktop portal (org.freedesktop.portal.FileChooser) is not running."},
      {"pickDirectories", "error dialog_create_failed No file chooser: the desktop portal (org.freedesktop.portal.FileChooser) is not running."},
      {"pickSaveLocation", "error dialog_create_failed No file chooser: the desktop portal (org.freedesktop.portal.FileChooser) is not running."},
  };
  for (auto [method, reply] : withoutPortal) EXPECT_EQ(describe(call(method)), reply) << method;

  auto& fake = startPortal();
  for (auto [method, reply] : {std::pair{"pickFiles", "error dialog_show_failed The desktop portal could not show the open dialog."},
                               {"pickSaveLocation", "error dialog_show_failed The desktop portal could not show the save dialog."}}) {
    fake.next = Answer{2, {"file:///selected"}};
    EXPECT_EQ(describe(call(method)), reply) << method;
  }
}

TEST_F(FileDialogsTest, WithoutASessionBusTheDialogCannotBeCreated) {
  // The session bus is found through the environment only; nothing is started.
  const std::string address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedRuntime = runtime ? runtime : "";
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
  auto reply = call("pickFile");
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  if (runtime) {
    setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
  EXPECT_EQ(describe(reply), "error dialog_create_failed No file chooser: the desktop portal (org.freedesktop.portal.FileChooser) is not running.");
}

TEST_F(FileDialogsTest, ArgumentsBecomeTheFileChoosersOptions) {
  auto& fake = startPortal();
  windowId = 0x3a0000b;
  const auto arguments = map({{"initialDirectory", "/home/ana/Documents"},
                              {"confirmLabel", "Export"},
                              {"suggestedName", "report.pdf"}});
  call("pickSaveLocation", arguments);
  const Asked& save = fake.asked.back();
  EXPECT_EQ(save.parent, "x11:3a0000b");
  EXPECT_EQ(save.option("accept_label"), "'Export'");
  EXPECT_EQ(save.option("current_name"), "'report.pdf'");
  EXPECT_EQ(save.option("current_folder"), "b'/home/ana/Documents'");

  call("pickFile", arguments);
  EXPECT_EQ(fake.asked.back().method, "OpenFile");
  EXPECT_EQ(fake.asked.back().option("accept_label"), "'Export'");
  EXPECT_EQ(fake.asked.back().option("current_folder"), "b'/home/ana/Documents'");

  // Defaults: arguments that are not a map, entries of another type or empty, and a
  // folder that is not a full path.
  windowId = 0;
  for (const EncodableValue& odd :
       {EncodableValue(EncodableList{"initialDirectory", "/x"}), EncodableValue(),
        EncodableValue(map({{"initialDirectory", "relative/dir"}, {"confirmLabel", ""}, {"suggestedName", 7},
                            {"typeFilters", "png"}}))}) {
    call("pickSaveLocation", odd);
    EXPECT_EQ(fake.asked.back().optionCount(), 0u) << tarvik::engine::describe(odd);
    EXPECT_EQ(fake.asked.back().parent, "");
  }
}

TEST_F(FileDialogsTest, TypeFiltersBecomeGlobsThatIgnoreCase) {
  struct Case {
    EncodableValue typeFilters;
    const char* filters;
  };
  const std::vector<Case> cases = {
      {EncodableList{map({{"label", "Images"}, {"extensions", EncodableList{"png", ".jpg", "*.gif"}}})},
       "[('Images', [(uint32 0, '*.[pP][nN][gG]'), (0, '*.[jJ][pP][gG]'), (0, '*.[gG][iI][fF]')])]"},
      {EncodableList{map({{"extensions", EncodableList{"..tar", "tar.gz"}}})},
       "[('Files', [(uint32 0, '*.[tT][aA][rR]'), (0, '*.[tT][aA][rR].[gG][zZ]')])]"},
      // No extension left: every file.
      {EncodableList{map({{"label", ""}, {"extensions", EncodableList{}}}), map({{"label", "Notes"}}),
                     map({{"label", "Odd"}, {"extensions", EncodableList{"", ".", "*.", 5}}})},
       "[('Files', [(uint32 0, '*')]), ('Notes', [(0, '*')]), ('Odd', [(0, '*')])]"},
      // Entries that are not maps make no filter.
      {EncodableList{"md", 3, map({{"label", "Markdown"}, {"extensions", EncodableList{"md"}}})},
       "[('Markdown', [(uint32 0, '*.[mM][dD]')])]"},
      {EncodableList{}, ""},
      {EncodableList{"md"}, ""},
  };
  auto& fake = startPortal();
  for (const auto& c : cases) {
    for (const char* method : {"pickFile", "pickFiles", "pickSaveLocation"}) {
      call(method, map({{"typeFilters", c.typeFilters}}));
      EXPECT_EQ(fake.asked.back().option("filters"), c.filters) << method << " " << tarvik::engine::describe(c.typeFilters);
    }
  }
  // Folder dialogs take no filter.
  for (const char* method : {"pickDirectory", "pickDirectories"}) {
    call(method, map({{"typeFilters", cases[0].typeFilters}}));
    EXPECT_EQ(fake.asked.back().option("filters"), "") << method;
  }
}

TEST_F(FileDialogsTest, TheSaveAnswerNamesTheIndexOfTheChosenFilter) {
  const auto arguments = map({{"typeFilters", EncodableList{map({{"label", "Text"}, {"extensions", EncodableList{"txt"}}}),
                                                            map({{"label", "Markdown"}, {"extensions", EncodableList{"md"}}})}}});
  const std::vector<std::pair<std::string, EncodableValue>> cases = {
      {"('Markdown', [(uint32 0, '*.[mM][dD]')])", 1},
      {"('Text', [(uint32 0, '*.[tT][xX][tT]')])", 0},
      {"('Everything', [(uint32 0, '*')])", {}},
      {"", {}},
  };
  auto& fake = startPortal();
  for (const auto& [chosen, index] : cases) {
    fake.next = Answer{0, {"file:///tmp/notes.md"}, chosen};
    EXPECT_EQ(describe(call("pickSaveLocation", arguments)),
              describe(success(map({{"path", "/tmp/notes.md"}, {"activeFilterIndex", index}}))))
        << chosen;
  }
}

TEST_F(FileDialogsTest, ScopedAccessAndOtherMethodsAreAnsweredAtOnce) {
  // No portal is needed for these.
  for (auto [method, reply] : {std::pair{"beginScopedAccess", success(false)}, {"endScopedAccess", success(true)},
                               {"releaseScopedAccess", MethodReply{MethodNotImplemented{}}},
                               {"pickfile", MethodReply{MethodNotImplemented{}}},
                               {"pickFile ", MethodReply{MethodNotImplemented{}}}}) {
    EXPECT_EQ(describe(call(method, map({{"path", "/x"}}))), describe(reply)) << method;
  }
}

TEST_F(FileDialogsTest, ASlowFileChooserStallsNoFrame) {
  auto& fake = startPortal();
  fake.next = Answer{0, {"file:///late"}, "", 5000ms};
  // A frame every 16 ms on the same loop while the dialog is open.
  int frames = 0;
  auto longestGap = std::chrono::steady_clock::duration::zero();
  bool answered = false;
  boost::asio::steady_timer ticker(loop.executor());
  std::function<void()> tick;
  auto last = std::chrono::steady_clock::now();
  tick = [&] {
    ticker.expires_after(16ms);
    ticker.async_wait([&](const boost::system::error_code& error) {
      if (error || answered) return;
      const auto now = std::chrono::steady_clock::now();
      longestGap = std::max(longestGap, now - last);
      last = now;
      ++frames;
      tick();
    });
  };
  tick();
  const auto start = std::chrono::steady_clock::now();
  auto reply = call("pickFile");
  answered = true;
  ticker.cancel();
  EXPECT_EQ(describe(reply), describe(success("/late")));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_GT(frames, 100);
  EXPECT_LT(longestGap, 250ms);
}

}  // namespace
}  // namespace pellant
