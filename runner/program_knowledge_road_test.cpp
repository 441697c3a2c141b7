// The administrator's road through project knowledge in the real program: devcloud as the
// cloud, the program under a private X server on a git folder of a few markdown documents,
// headless Chromium as the browser for the sign-in. The knowledge destination reads the
// documents; a question is answered as a trace that plays; a cited document opens beside
// it; the documents are published to the team workspace and made private again.
//
// Readiness is always seen on screen (a region of the window changing); the points are
// where the main window lays these controls out in its 1280 x 800 window.

#include "runner/program_customer_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tarvik::runner::program_knowledge_road {
namespace {

using namespace program_testing;

bool green(Pixel p) { return p.g >= 150 && p.g > p.r + 60 && p.g > p.b + 20; }
/// An enabled primary button's face; a disabled one is greyer.
bool white(Pixel p) { return std::min({p.r, p.g, p.b}) >= 235; }
/// The knowledge views' accent blue: the question bubble, lit hops, cited borders, badges.
bool accent(Pixel p) { return p.b >= 180 && p.b > p.r + 80 && p.g >= 90 && p.g < p.b; }

fs::path shot(const std::string& step) { return screenshotPath("tarvik-knowledge-road-" + step + ".png"); }

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

/// A small project whose documents answer a question about expired sessions.
void writeFixture(const fs::path& folder) {
  write(folder / "README.md",
        "# 카페 주문 앱\n\n손님이 메뉴를 고르고 결제하는 앱입니다. 로그인 방식은 [세션 정책](docs/session.md)을 따릅니다.\n");
  write(folder / "docs" / "session.md",
        "# 세션 정책\n\n로그인 세션은 30분 동안 쓰지 않으면 만료됩니다.\n\n"
        "## 만료 처리\n\n세션이 만료되면 refresh token 으로 한 번 다시 시도하고, 실패하면 로그인 화면으로 돌아갑니다.\n"
        "결제 중이던 주문은 [주문 흐름](workflow.md)에 남습니다.\n");
  write(folder / "docs" / "workflow.md",
        "# 주문 워크플로\n\n## 결제\n\n결제가 실패하면 장바구니가 그대로 남고, 세션이 만료된 경우 다시 로그인한 뒤 이어서 결제합니다.\n");
  write(folder / "docs" / "questions.md", "# 열린 질문\n\n- [ ] 세션 만료 시간을 매장마다 바꿀 수 있어야 할까?\n");
  write(folder / "lib" / "main.dart", "void main() {}\n");
}

/// The status and body of a GET of `address`, through curl.
std::pair<std::string, std::string> httpGet(const fs::path& scratch, const std::string& address) {
  const fs::path body = scratch / "page.html";
  const fs::path status = scratch / "status.txt";
  fs::remove(body);
  fs::remove(status);
  waitExit(spawn({"curl", "-s", "-o", body.string(), "-w", "%{http_code}", address}, {}, status), 20s);
  return {readText(status), readText(body)};
}

TEST(ProgramKnowledgeRoad, TheAdministratorAsksTheProjectKnowledgeOpensACitedDocumentAndPublishesAndRevokesIt) {
  Xvfb x;
  ASSERT_TRUE(x.display) << "cannot start Xvfb";
  Scratch scratch;
  DevCloud cloud(scratch.dir, {"--create-admin", "admin@tarvik.test"});
  ASSERT_FALSE(cloud.api.empty()) << readText(cloud.log);
  const fs::path opened = scratch.dir / "opened.txt";
  const fs::path home = scratch.dir / "home";
  fs::create_directories(home);
  auto env = cloudProgramEnvironment(x, scratch, cloud.api, opened);
  env["HOME"] = home.string();
  // Addresses open through the login shell's PATH, which reaches the recording opener too.
  env["SHELL"] = "/bin/sh";
  write(home / ".profile", "PATH='" + (scratch.dir / "bin").string() + "':\"$PATH\"\nexport PATH\n");
  const fs::path folder = scratch.dir / "cafe-app";
  writeFixture(folder);
  ASSERT_EQ(waitExit(spawn({"git", "init", "-q", folder.string()}, {{"HOME", home.string()}}), 20s), 0);

  const fs::path log = scratch.dir / "program.log";
  StartedProgram program;
  ASSERT_TRUE(startAtTheLoginScreen(x, program, env, log, {folder.string()}));
  const pid_t pid = program.pid();
  const auto& window = program.window;
  ASSERT_TRUE(signInToTheMainWindow(x, *window, opened, "admin@tarvik.test", scratch.dir, log));
  std::this_thread::sleep_for(2s);
  x.screenshot(*window, shot("1-workbench"));

  // The task panel's "작업 보드 열기" leads to the sidebar of destinations; the title bar's
  // toggle then closes the panel, giving the pages the window's width.
  XWindowAttributes attributes{};
  XGetWindowAttributes(x.display, *window, &attributes);
  click(x.name, *window, 1121, attributes.height - 60);
  ASSERT_TRUE(waitForLight(x, *window, 200, 155, 30, 10s)) << "no board";
  // "지식" first beside the docked task panel: the map fits the narrow room left, its
  // canvas shrunk to well under half its size, and its labels still read.
  click(x.name, *window, 88, 193);
  ASSERT_TRUE(waitFor([&] { return countPixels(x, *window, 240, 170, 400, 420, accent) > 400; }, 60s))
      << "no knowledge map beside the task panel; " << readText(log);
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("2a-knowledge-beside-tasks"));
  click(x.name, *window, 77, 155);
  ASSERT_TRUE(waitForLight(x, *window, 200, 155, 30, 10s)) << "no board";
  click(x.name, *window, 1210, 23);
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("2-board"));

  // "지식", the row above "멀티에이전트": the documents are read and mapped, and "묻기" is
  // enabled once the graph is there.
  click(x.name, *window, 88, 193);
  ASSERT_TRUE(waitForLight(x, *window, 200, 193, 30, 10s)) << "knowledge is not selected";
  ASSERT_TRUE(waitForLight(x, *window, 1240, 141, 150, 60s)) << "no knowledge page; " << readText(log);
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("3-knowledge"));

  // A question sent from its field with Return opens the "검색 경로" tab.
  auto traceTab = [&] { return countPixels(x, *window, 590, 64, 70, 28, bright); };
  ASSERT_LT(traceTab(), 10) << "a trace tab before the question";
  const std::string question = "세션이 만료되면 결제는 어떻게 돼?";
  ASSERT_TRUE(x.keepKeysFor(question)) << "no spare keys";
  ASSERT_TRUE(clickToType(x, *window, 500, 141)) << "the question field took no focus";
  xdotool(x.name, {"type", "--delay", "40", question});
  xdotool(x.name, {"key", "Return"});
  ASSERT_TRUE(waitFor([&] { return traceTab() >= 10; }, 20s)) << "no trace; " << readText(log);

  // The trace plays: the question bubble, then the lit hops and the rank badges grow the
  // accent in the trace view until the picture settles.
  auto lit = [&] { return countPixels(x, *window, 240, 175, 670, 615, accent); };
  std::vector<int> counts{lit()};
  bool playingShot = false;
  const auto playEnd = Clock::now() + 30s;
  for (auto settled = Clock::now(); Clock::now() - settled < 1500ms && Clock::now() < playEnd;) {
    std::this_thread::sleep_for(100ms);
    const int now = lit();
    if (now != counts.back()) {
      counts.push_back(now);
      settled = Clock::now();
      if (!playingShot && counts.size() >= 3) {
        x.screenshot(*window, shot("4-trace-playing"));
        playingShot = true;
      }
    }
  }
  x.screenshot(*window, shot("5-trace-finished"));
  // The settled trace lights close to 4,900 pixels here. On a loaded machine the trace
  // may have played before its tab was first seen; then only the lit picture is checked.
  EXPECT_GT(counts.back(), 2500) << "the trace did not light up";
  if (counts.front() < 2500) {
    ASSERT_GE(counts.size(), 3u) << "the trace did not play";
    EXPECT_GT(counts.back(), counts.front() + 500) << "the trace did not grow";
  }

  // "문서 열기" on the first evidence card shows its document beside the trace, its cited
  // lines marked by an accent edge.
  auto citedEdge = [&] { return countPixels(x, *window, 919, 260, 6, 140, accent); };
  ASSERT_LT(citedEdge(), 20);
  // On a loaded machine the card may still be moving when it is first clicked: ask again.
  bool shown = false;
  for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
    click(x.name, *window, 990, 508);
    shown = waitFor([&] { return citedEdge() >= 100; }, 10s);
  }
  ASSERT_TRUE(shown) << "no cited document";
  x.screenshot(*window, shot("6-document"));

  // "게시" opens the dialog on its choosing face; the internal open questions are left out.
  // The confirm button, enabled once the publication state is loaded.
  auto confirm = [&] { return countPixels(x, *window, 840, 570, 70, 30, white) > 1000; };
  click(x.name, *window, 1217, 78);
  ASSERT_TRUE(waitFor(confirm, 20s)) << "no publication dialog; " << readText(log);
  x.screenshot(*window, shot("7-publish-dialog"));

  // "3편 검토" prepares the review draft, shown on the wider review face; its buttons sit
  // at the end of the scrolled content.
  auto reviewFace = [&] { return x.brightnessAt(*window, 1000, 400) >= 30; };
  click(x.name, *window, 876, 585);
  ASSERT_TRUE(waitFor(reviewFace, 20s)) << "no review; " << readText(log);
  x.screenshot(*window, shot("8-review"));
  xdotool(x.name, {"mousemove", "--window", std::to_string(*window), "640", "400"});
  ASSERT_TRUE(waitFor(
      [&] {
        xdotool(x.name, {"click", "5"});
        return countPixels(x, *window, 880, 678, 110, 30, bright) > 1500;
      },
      15s))
      << "no review buttons";
  x.screenshot(*window, shot("9-review-end"));

  // "공개할 내용 확인" returns to the choosing face, whose "3편 게시" publishes.
  click(x.name, *window, 934, 693);
  ASSERT_TRUE(waitFor([&] { return !reviewFace() && confirm(); }, 10s)) << "the review was not accepted";
  x.screenshot(*window, shot("10-reviewed"));
  auto notice = [&] { return countPixels(x, *window, 850, 135, 40, 35, green); };
  click(x.name, *window, 876, 585);
  ASSERT_TRUE(waitFor([&] { return notice() > 100; }, 20s)) << "not published; " << readText(log);
  x.screenshot(*window, shot("11-published"));

  // The notice's "열기" hands the public address to the opener; devcloud serves the
  // published documents there, without the one kept internal.
  click(x.name, *window, 915, 250);
  std::string address;
  ASSERT_TRUE(waitFor(
      [&] {
        for (std::istringstream lines(readText(opened)); std::getline(lines, address);) {
          if (address.find("/desktop/knowledge/") != std::string::npos) return true;
        }
        return false;
      },
      10s))
      << readText(opened);
  auto [status, page] = httpGet(scratch.dir, address);
  EXPECT_EQ(status, "200");
  EXPECT_NE(page.find("세션 정책"), std::string::npos) << page;
  EXPECT_EQ(page.find("매장마다"), std::string::npos) << page;

  // "비공개로 전환" on the dialog, then on its revoking face, makes the bundle private.
  click(x.name, *window, 1217, 78);
  ASSERT_TRUE(waitFor(confirm, 20s)) << "no publication dialog";
  x.screenshot(*window, shot("12-publish-dialog-again"));
  auto revokeConfirm = [&] { return countPixels(x, *window, 815, 430, 95, 28, white) > 1000; };
  click(x.name, *window, 710, 585);
  ASSERT_TRUE(waitFor(revokeConfirm, 10s)) << "no revoking face";
  x.screenshot(*window, shot("13-revoking"));
  click(x.name, *window, 862, 444);
  // The success notice gives way to the information notice of the revocation.
  auto revokedNotice = [&] { return countPixels(x, *window, 850, 135, 40, 35, accent) > 100; };
  ASSERT_TRUE(waitFor([&] { return !revokeConfirm() && notice() == 0 && revokedNotice(); }, 20s))
      << "not revoked; " << readText(log);
  std::this_thread::sleep_for(500ms);
  x.screenshot(*window, shot("14-revoked"));
  EXPECT_EQ(httpGet(scratch.dir, address).first, "404");

  x.close(*window);
  EXPECT_EQ(waitExit(pid, 30s), 0) << readText(log);
}

}  // namespace
}  // namespace tarvik::runner::program_knowledge_road
