#include "app/terminal/flutter_debug_service_parser.hpp"
#include "app/terminal/flutter_preview_url_parser.hpp"
#include "app/terminal/flutter_reload_output_parser.hpp"
#include "platform/text/utf8.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using namespace std::chrono_literals;

/// Every way to cut `text` into two chunks at a character boundary (and the whole text
/// as one chunk first).
std::vector<std::pair<std::string, std::string>> twoChunkSplits(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> splits{{text, ""}};
  for (std::size_t i = 1; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    splits.emplace_back(text.substr(0, i), text.substr(i));
  }
  return splits;
}

template <class Parser>
std::optional<std::string> lastAddress(Parser& parser, const std::pair<std::string, std::string>& split) {
  std::optional<std::string> found = parser.add(split.first);
  if (auto later = parser.add(split.second)) found = later;
  return found;
}

TEST(FlutterPreviewUrlParser, AcceptsOnlyLoopbackAddressesWithAPort) {
  struct Case {
    std::string output;
    std::optional<std::string> url;
  };
  const std::string served = "lib/main.dart is being served at ";
  for (const Case& c : std::vector<Case>{
           {served + "https://localhost:8080/\n", "https://localhost:8080/"},
           {served + "\x1b[1mhttp://127.0.0.1:53411\x1b[0m\r\n", "http://127.0.0.1:53411"},
           {served + "http://[::1]:9000/app\n", "http://[::1]:9000/app"},
           {served + "https://0.0.0.0:8080/\n", std::nullopt},
           {served + "https://localhost/\n", std::nullopt},
           {served + "https://me@localhost:8080/\n", std::nullopt},
           {served + "http://localhost:0/\n", std::nullopt},
           {served + "http://localhost:70000/\n", std::nullopt},
           {served + "ftp://localhost:21/\n", std::nullopt},
           {served + "http://localhost:1/\n" + served + "http://localhost:2/\n", "http://localhost:2/"},
           // No line break yet: never reported.
           {served + "http://localhost:8080/", std::nullopt},
       }) {
    for (const auto& split : twoChunkSplits(c.output)) {
      FlutterPreviewUrlParser parser(FlutterPreviewUrlParser::kFlutterPattern);
      EXPECT_EQ(lastAddress(parser, split), c.url) << c.output << " cut after " << split.first.size();
    }
  }
}

TEST(FlutterPreviewUrlParser, ReportsWhenTheLineBreakArrives) {
  FlutterPreviewUrlParser parser(FlutterPreviewUrlParser::kJasprPattern);
  EXPECT_EQ(parser.add("[SERVER] Serving at http://localhost:8080"), std::nullopt);
  EXPECT_EQ(parser.add("\n"), "http://localhost:8080");
  EXPECT_EQ(parser.add("\n"), std::nullopt);
}

TEST(FlutterDebugServiceParser, AcceptsWsOnlyAndMasksTheSecret) {
  struct Case {
    std::string output;
    std::optional<std::string> uri;
  };
  for (const Case& c : std::vector<Case>{
           {"Debug service listening on ws://127.0.0.1:50123/Ab3xYz=/ws\n", "ws://127.0.0.1:50123/Ab3xYz=/ws"},
           {"Debug service listening on wss://127.0.0.1:50123/Ab3xYz=/ws\n", std::nullopt},
           {"Debug service listening on ws://10.0.0.2:50123/Ab3xYz=/ws\n", std::nullopt},
       }) {
    for (const auto& split : twoChunkSplits(c.output)) {
      FlutterDebugServiceParser parser(FlutterDebugServiceParser::kFlutterPattern);
      EXPECT_EQ(lastAddress(parser, split), c.uri) << c.output;
    }
  }
  EXPECT_EQ(FlutterDebugServiceParser::mask("ws://127.0.0.1:50123/Ab3xYz=/ws"), "ws://127.0.0.1:50123/***/ws");
}

TEST(RunOutputLines, KeepsTheLast16384CharactersOfAnUnfinishedLine) {
  RunOutputLines lines;
  std::string longLine(20000 - 2, 'a');
  longLine = "한" + longLine + "끝";
  lines.add(longLine);
  lines.trimPending();
  EXPECT_EQ(platform::codePointLength(lines.pending()), kRunOutputPendingLimit);
  EXPECT_TRUE(lines.pending().ends_with("a끝"));
}

TEST(FlutterReloadOutputParser, ReadsEveryOutcomeWhateverTheChunking) {
  using Events = std::vector<FlutterReloadEvent>;
  constexpr auto reload = FlutterReloadKind::reload;
  constexpr auto restart = FlutterReloadKind::restart;
  struct Case {
    const char* name;
    std::string output;
    Events events;
  };
  const std::vector<Case> cases{
      {"restart with a comma", "Performing hot restart...\nRestarted application in 1,234ms.\n",
       {FlutterReloadStarted{restart}, FlutterReloadSucceeded{restart, 1234ms}}},
      {"reload with a narrow no-break space", "Performing hot reload...\nReloaded 3 of 512 libraries in 1\u202F234ms.\n",
       {FlutterReloadStarted{reload}, FlutterReloadSucceeded{reload, 1234ms}}},
      {"success without a start", "Reloaded application in 87ms.\n", {FlutterReloadSucceeded{reload, 87ms}}},
      {"compile errors", "Performing hot reload...\n"
                         "lib/main.dart:12:5: Error: Expected ';' after this.\n"
                         "lib/other.dart:3:1: Error: Undefined name 'x'.\n"
                         "Try again after fixing the above error(s).\n",
       {FlutterReloadStarted{reload}, FlutterReloadFailed{reload, "lib/main.dart:12"}}},
      {"hot reload failed", "Performing hot reload...\nHot reload failed: boom\n",
       {FlutterReloadStarted{reload}, FlutterReloadFailed{reload, std::nullopt}}},
      {"no client", "Performing hot restart...\nRecompile complete. No client connected.\n",
       {FlutterReloadStarted{restart}, FlutterReloadNoClient{restart}}},
      {"no client without a start", "Recompile complete. No client connected.\n", {}},
      {"spinner erased by backspaces",
       "Performing hot reload...\n"
       " lib/main.dart:4:1: Error: Oops.\n"
       "\x1b[1mPerforming hot reload...\x1b[0m  |\b\b\b   \b\b\b  312ms\n",
       {FlutterReloadStarted{reload}, FlutterReloadFailed{reload, "lib/main.dart:4"}}},
      {"a start line completed later counts once", "Performing hot reload...", {FlutterReloadStarted{reload}}},
  };
  for (const Case& c : cases) {
    for (const auto& split : twoChunkSplits(c.output)) {
      FlutterReloadOutputParser parser;
      Events events = parser.add(split.first);
      const Events later = parser.add(split.second);
      events.insert(events.end(), later.begin(), later.end());
      EXPECT_EQ(events, c.events) << c.name << ", cut after " << split.first.size();
    }
  }
}

TEST(FlutterReloadOutputParser, AStartWithoutABreakIsReportedAtOnce) {
  FlutterReloadOutputParser parser;
  const std::vector<FlutterReloadEvent> started{FlutterReloadStarted{}};
  EXPECT_EQ(parser.add("Performing hot reload..."), started);
  EXPECT_TRUE(parser.add("\n").empty());
  const std::vector<FlutterReloadEvent> succeeded{FlutterReloadSucceeded{FlutterReloadKind::reload, 40ms}};
  EXPECT_EQ(parser.add("Reloaded 1 of 9 libraries in 40ms.\n"), succeeded);
}

TEST(ApplyBackspaces, ReplaysTheLineAndKeepsWhatFollowsTheCursor) {
  EXPECT_EQ(applyBackspaces("abc"), "abc");
  EXPECT_EQ(applyBackspaces("abc\b\bX"), "aXc");
  EXPECT_EQ(applyBackspaces("\b\bab"), "ab");
  EXPECT_EQ(applyBackspaces("한글\bX"), "한X");
}

}  // namespace
}  // namespace tarvik
