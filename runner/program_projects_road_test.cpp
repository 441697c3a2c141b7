// The administrator's road through the apps and their deployments in the real program:
// devcloud as the cloud, the program under a private X server, the stand-in `gh` and `aws`
// of the projects' tests first on the login shell's PATH. A new app made through the
// add-project dialog, connected to its repository (the catalog read through `gh`, the
// connection written to the folder), deployed to staging from the new-deployment dialog and
// followed in the progress view up to its health check, the logs connected through `aws`
// and shown, an environment variable written to the folder, and the app removed from the
// list again.
//
// The outcomes after the health check belong to the views' tests over the controller: here
// the real release probe has no service to reach.

#include "runner/program_customer_support.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>

namespace tarvik::runner::projects_road {
namespace {

using namespace program_testing;

const std::string kSha(40, 'a');
const std::string kWorkflowSha(40, 'b');
const std::string kGroup = "arn:aws:logs:ap-northeast-2:123456789012:log-group:/app/shop";

fs::path roadShot(const std::string& step) { return screenshotPath("tarvik-projects-road-" + step + ".png"); }

/// The fixture name the stand-in `gh` answers a call by.
std::string ghName(const std::string& method, const std::string& address) {
  std::string name = method + " " + address;
  for (auto& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

std::string repo(const std::string& rest) { return "repos/acme/shop/" + rest; }

/// The stand-in `gh` and `aws` under `root`: their fixtures for the app "acme/shop" with one
/// tagged version and a deploy workflow, and in front of `gh` a wrapper that, once the
/// deployment is dispatched, answers its run with the request id the program chose.
void installFakes(const fs::path& root, const fs::path& bin) {
  const fs::path fakes = root / "fakes";
  fs::create_directories(fakes / "bin");
  fs::create_directories(fakes / "gh-fixtures");
  fs::create_directories(fakes / "gh-templates");
  fs::create_directories(fakes / "aws-fixtures");
  for (const char* tool : {"gh", "aws"}) {
    fs::copy_file(fs::path(TARVIK_PROJECTS_FAKE_BIN) / tool, fakes / "bin" / tool);
  }
  auto answer = [&](const std::string& method, const std::string& address, const std::string& out,
                    const char* folder = "gh-fixtures") {
    std::ofstream(fakes / folder / (ghName(method, address) + ".out"), std::ios::binary) << out;
  };
  const std::string contract =
      "name: deploy\n"
      "run-name: \"tarvik-deploy:${{ inputs.request_id }}\"\n"
      "env:\n  TARVIK_DEPLOYMENT_CONTRACT: tarvik-deployment-v1\n"
      "on:\n  workflow_dispatch:\n    inputs:\n"
      "      request_id: {required: true}\n"
      "      environment: {required: true, type: choice, options: [staging, production]}\n"
      "      source_sha: {required: true}\n"
      "      expected_workflow_sha: {required: true}\n"
      "      operation: {required: true}\n"
      "      artifact_digest: {required: true}\n"
      "      expected_active_revision: {required: true}\n"
      "      expected_active_digest: {required: true}\n"
      "      note: {type: string}\n"
      "      automatic_rollback: {required: true, type: boolean}\n"
      "jobs: {}\n";
  // base64 of the contract, without line breaks.
  std::string encoded;
  {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t i = 0;
    for (; i + 2 < contract.size(); i += 3) {
      const unsigned n = (unsigned char)contract[i] << 16 | (unsigned char)contract[i + 1] << 8 | (unsigned char)contract[i + 2];
      for (int s = 18; s >= 0; s -= 6) encoded += alphabet[(n >> s) & 63];
    }
    if (i < contract.size()) {
      unsigned n = (unsigned char)contract[i] << 16;
      if (i + 1 < contract.size()) n |= (unsigned char)contract[i + 1] << 8;
      encoded += alphabet[(n >> 18) & 63];
      encoded += alphabet[(n >> 12) & 63];
      encoded += i + 1 < contract.size() ? alphabet[(n >> 6) & 63] : '=';
      encoded += '=';
    }
  }
  answer("GET", repo("tags?per_page=100"), R"([{"name":"v1.0","commit":{"sha":")" + kSha + R"("}}])");
  answer("GET", repo("commits/main"), R"({"sha":")" + kWorkflowSha + R"("})");
  answer("GET", repo("commits/" + kSha), R"({"sha":")" + kSha + R"("})");
  answer("GET", repo("actions/workflows/tarvik-deploy.yml"),
         R"({"id": 11, "path": ".github/workflows/tarvik-deploy.yml", "state": "active"})");
  answer("GET", repo("deployments?task=tarvik-deployment-v1&per_page=20&page=1"), "[]");
  answer("GET", repo("contents/.github/workflows/tarvik-deploy.yml?ref=" + kWorkflowSha),
         R"({"type":"file","encoding":"base64","path":".github/workflows/tarvik-deploy.yml","size":)" +
             std::to_string(contract.size()) + R"(,"content":")" + encoded + R"("})");
  answer("POST", repo("actions/workflows/tarvik-deploy.yml/dispatches"),
         R"({"workflow_run_id": 77, "run_url": "https://api.github.com/repos/acme/shop/actions/runs/77",)"
         R"( "html_url": "https://github.com/acme/shop/actions/runs/77"})");
  // Answered once the request id is known.
  answer("GET", repo("actions/runs/77"),
         R"({"id":77,"workflow_id":11,"display_title":"tarvik-deploy:REQUEST_ID","event":"workflow_dispatch",)"
         R"("head_sha":")" + kWorkflowSha + R"(","path":".github/workflows/tarvik-deploy.yml@refs/heads/main",)"
         R"("repository":{"full_name":"acme/shop"},"created_at":"CREATED_AT","run_attempt":1,)"
         R"("status":"completed","conclusion":"success","actor":{"login":"kim"},)"
         R"("html_url":"https://github.com/acme/shop/actions/runs/77"})",
         "gh-templates");
  std::string steps;
  for (const char* name : {"tarvik:build", "tarvik:check", "tarvik:upload", "tarvik:switch", "tarvik:health"}) {
    if (!steps.empty()) steps += ",";
    steps += std::string(R"({"name":")") + name +
             R"(","status":"completed","conclusion":"success","started_at":"CREATED_AT","completed_at":"CREATED_AT"})";
  }
  answer("GET", repo("actions/runs/77/attempts/1/jobs?per_page=100&page=1"),
         R"({"jobs":[{"run_id":77,"run_attempt":1,"head_sha":")" + kWorkflowSha +
             R"(","run_url":"https://api.github.com/repos/acme/shop/actions/runs/77","steps":[)" + steps + "]}]}",
         "gh-templates");

  // The workflow's receipt: the deployment it recorded for the run, with health passed.
  const std::string digest = "sha256:" + std::string(64, 'c');
  answer("GET", repo("deployments?environment=staging&sha=" + kSha + "&task=tarvik-deployment-v1&per_page=100&page=1"),
         R"([{"id":5,"sha":")" + kSha + R"(","environment":"staging","task":"tarvik-deployment-v1","payload":{)"
         R"("contract":"tarvik-deployment-v1","request_id":"REQUEST_ID","workflow_run_id":77,"run_attempt":1,)"
         R"("workflow_sha":")" + kWorkflowSha + R"(","source_sha":")" + kSha + R"(","operation":"deploy",)"
         R"("health_passed":true,"rollback_verified":false,"artifact_digest":")" + digest + R"(",)"
         R"("observed_at":"CREATED_AT","active_digest":")" + digest + R"(","active_revision":")" + kSha + R"("}}])",
         "gh-templates");

  std::ofstream(bin / "gh") << "#!/bin/bash\n"
                               "fakes='" << fakes.string() << "'\n"
                               "if [[ \"$2\" == */dispatches ]]; then\n"
                               "  body=$(cat)\n"
                               "  id=$(printf '%s' \"$body\" | sed -n 's/.*\"request_id\" *: *\"\\([^\"]*\\)\".*/\\1/p')\n"
                               "  now=$(date -u +%Y-%m-%dT%H:%M:%SZ)\n"
                               "  for t in \"$fakes\"/gh-templates/*; do\n"
                               "    sed \"s/REQUEST_ID/$id/g; s/CREATED_AT/$now/g\" \"$t\" > \"$fakes/gh-fixtures/${t##*/}\"\n"
                               "  done\n"
                               "  printf '%s' \"$body\" | \"$fakes/bin/gh\" \"$@\"\n"
                               "  exit $?\n"
                               "fi\n"
                               "exec \"$fakes/bin/gh\" \"$@\"\n";
  fs::permissions(bin / "gh", fs::perms::owner_all);
  std::ofstream(bin / "aws") << "#!/bin/sh\nexec '" << (fakes / "bin" / "aws").string() << "' \"$@\"\n";
  fs::permissions(bin / "aws", fs::perms::owner_all);

  std::ofstream(fakes / "aws-fixtures" / "identity.json")
      << R"({"Account":"123456789012","Arn":"arn:aws:sts::123456789012:assumed-role/dev/kim"})";
  // Events of the last quarter hour, inside the page's default period.
  const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
  std::string events;
  for (int n = 0; n < 12; ++n) {
    if (!events.empty()) events += ",";
    const std::string level = n % 3 == 0 ? "error" : n % 3 == 1 ? "warning" : "info";
    const std::string at = std::to_string(now - (12 - n) * 60000LL);
    events += R"({"eventId":"id-)" + std::to_string(n) + R"(","logStreamName":"web/1","message":"{\"level\":\")" +
              level + R"(\",\"message\":\"주문 )" + std::to_string(100 + n) + R"( 처리\",\"source\":\"api\"}","timestamp":)" +
              at + R"(,"ingestionTime":)" + at + "}";
  }
  std::ofstream(fakes / "aws-fixtures" / "page-first.json") << R"({"events":[)" << events << "]}";
}

TEST(ProgramProjectsRoad, TheAdministratorAddsDeploysWatchesConfiguresAndRemovesAnApp) {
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
  env["SHELL"] = "/bin/sh";
  installFakes(scratch.dir, scratch.dir / "bin");
  // Tools run with the PATH of the user's login shell, which keeps the stand-ins first.
  std::ofstream(home / ".profile") << "PATH='" << (scratch.dir / "bin").string() << "':\"$PATH\"\n";

  // The workbench opens on a first folder; the new app is added beside it.
  const fs::path folder = scratch.dir / "cafe-app";
  fs::create_directories(folder);
  std::ofstream(folder / "README.md") << "# cafe\n";
  ASSERT_EQ(waitExit(spawn({"git", "init", "-q", folder.string()}, {{"HOME", home.string()}}), 20s), 0);

  const fs::path log = scratch.dir / "program.log";
  StartedProgram program;
  ASSERT_TRUE(startAtTheLoginScreen(x, program, env, log, {folder.string()}));
  const pid_t pid = program.pid();
  const auto& window = program.window;
  ASSERT_TRUE(signInToTheMainWindow(x, *window, opened, "admin@tarvik.test", scratch.dir, log));
  std::this_thread::sleep_for(2s);
  x.screenshot(*window, roadShot("1-workbench"));

  auto shot = [&](const std::string& step) { x.screenshot(*window, roadShot(step)); };
  auto at = [&](int px, int py) { click(x.name, *window, px, py); };
  auto type = [&](const std::string& text) { xdotool(x.name, {"type", "--delay", "30", text}); };
  // Bright text in a band of the window: how a dialog, row or page is seen to arrive.
  auto text = [&](int left, int top, int width, int height) {
    return countPixels(x, *window, left, top, width, height, bright);
  };
  const fs::path calls = scratch.dir / "fakes" / "gh-fixtures" / "calls";

  // The apps page, from the workbench's "앱 목록", and its "폴더 추가": the add-project dialog.
  at(65, 170);
  ASSERT_TRUE(waitFor([&] { return text(260, 270, 250, 100) > 0; }, 15s)) << "no apps page";
  at(782, 105);
  ASSERT_TRUE(waitFor([&] { return text(364, 240, 560, 30) > 0; }, 15s)) << "no add-project dialog";
  // Its "새로 만들기" tab: a name under the home folder.
  at(826, 293);
  ASSERT_TRUE(waitFor([&] { return text(384, 296, 100, 20) > 0; }, 10s)) << "no create tab";
  at(640, 342);
  type("shop");
  ASSERT_TRUE(waitFor([&] { return text(390, 332, 120, 20) > 0; }, 60s)) << "the name did not reach its field";
  shot("2-create");
  at(853, 584);
  const fs::path app = home / "shop";
  ASSERT_TRUE(waitFor([&] { return fs::exists(app / ".git"); }, 20s)) << "no app folder; " << readText(log);
  // The new app opens in the workbench, its name at the head of the sidebar.
  ASSERT_TRUE(waitFor([&] { return text(40, 200, 120, 24) > 0 && text(300, 300, 600, 60) > 0; }, 20s))
      << "the app did not open";
  shot("3-created");

  // "배포": the page asks for a connection; its dialog takes the app's repository and the
  // address of its staging service.
  at(65, 170);
  ASSERT_TRUE(waitFor([&] { return text(260, 340, 250, 40) > 0; }, 15s)) << "the new app is not listed";
  at(64, 302);
  ASSERT_TRUE(waitFor([&] { return text(284, 254, 120, 40) > 0; }, 15s)) << "no deployment page";
  at(339, 274);
  ASSERT_TRUE(waitFor([&] { return text(374, 110, 200, 30) > 0; }, 10s)) << "no connection dialog";
  // Each step waits for what it leaves on screen: on a busy machine the menu, a pick or
  // the typing can come a long while after the click.
  at(640, 226);
  ASSERT_TRUE(waitFor([&] { return text(410, 304, 60, 18) > 0; }, 60s)) << "no menu of apps";
  at(432, 312);  // the app "shop" in the menu of apps
  ASSERT_TRUE(waitFor([&] { return text(414, 266, 80, 16) == 0; }, 60s)) << "the menu of apps stayed";
  at(640, 278);
  type("acme/shop");
  ASSERT_TRUE(waitFor([&] { return text(384, 268, 200, 20) > 0; }, 60s)) << "the repository did not reach its field";
  at(640, 535);
  type("https://staging.shop.example.com");
  ASSERT_TRUE(waitFor([&] { return text(384, 525, 300, 20) > 0; }, 60s)) << "the address did not reach its field";
  shot("4-connection");
  at(863, 671);
  ASSERT_TRUE(waitFor([&] { return readText(calls).find("deployments?task=") != std::string::npos; }, 30s))
      << "the catalog was not read; " << readText(calls);
  EXPECT_EQ(readText(app / ".tarvik" / "editor" / "deployment-connection.json"),
            R"({"schema":1,"repository":"acme/shop","workflowFile":"tarvik-deploy.yml","workflowRef":"main",)"
            R"("applicationUrls":{"staging":"https://staging.shop.example.com"}})");
  // The dialog goes; the cards and the empty history of the connected app stay.
  ASSERT_TRUE(waitFor([&] { return text(374, 110, 250, 40) == 0 && text(278, 320, 120, 30) > 0; }, 15s))
      << "no history panel";
  std::this_thread::sleep_for(1s);
  shot("5-connected");

  // "새 배포": the dialog lists the tagged version for staging.
  at(895, 121);
  ASSERT_TRUE(waitFor([&] { return text(655, 285, 120, 20) > 0; }, 15s)) << "no new-deployment dialog";
  // The dialog starts on production, which this app has no address for: staging, then the
  // statement that nothing runs there yet.
  at(465, 374);
  ASSERT_TRUE(waitFor([&] { return text(440, 366, 50, 16) > 0 && text(398, 405, 280, 16) > 0; }, 60s))
      << "staging was not chosen";
  at(382, 413);
  ASSERT_TRUE(waitFor([&] { return text(376, 407, 12, 12) > 40; }, 60s)) << "the statement was not ticked";
  shot("6-new-deployment");
  // "배포 시작": the run is dispatched, its steps complete, and the progress view reaches
  // "서비스 반영을 확인하는 중" with the note that the service's answer is being compared.
  at(863, 577);
  ASSERT_TRUE(waitFor([&] { return x.brightnessAt(*window, 296, 424) >= 120; }, 60s))
      << "the deployment did not reach its health check; " << readText(calls);
  EXPECT_NE(readText(calls.parent_path() / "bodies").find("\"environment\":\"staging\""), std::string::npos);
  std::this_thread::sleep_for(1s);
  shot("6b-health");

  // "로그": the connection dialog checks the AWS identity, then the page shows the events.
  at(64, 378);
  ASSERT_TRUE(waitFor([&] { return text(554, 478, 84, 30) > 0; }, 15s)) << "no logs page";
  at(596, 493);
  ASSERT_TRUE(waitFor([&] { return text(410, 110, 200, 30) > 0; }, 10s)) << "no log connection dialog";
  at(640, 331);
  type("default");
  at(640, 407);
  type("ap-northeast-2");
  at(640, 483);
  type(kGroup);
  const bool typed = waitFor(
      [&] { return text(420, 323, 60, 16) > 0 && text(420, 399, 100, 16) > 0 && text(420, 475, 300, 16) > 0; }, 60s);
  ASSERT_TRUE(typed) << "the typing did not reach the log connection's fields";
  at(815, 670);
  const fs::path awsCalls = scratch.dir / "fakes" / "aws-fixtures" / "calls";
  ASSERT_TRUE(waitFor([&] { return readText(awsCalls).find("logs filter-log-events") != std::string::npos; }, 30s))
      << readText(awsCalls);
  // Twelve rows, the newest first, and the status line.
  const bool rows = waitFor([&] { return text(520, 640, 120, 24) > 0; }, 20s);
  shot("7-logs");
  ASSERT_TRUE(rows) << "no log rows; " << readText(awsCalls);
  EXPECT_TRUE(fs::exists(app / ".tarvik" / "editor" / "operational-logs.json"));
  std::this_thread::sleep_for(500ms);

  // The app's detail page from its row menu ("개요 보기"), its "환경 변수" tab.
  at(58, 117);
  ASSERT_TRUE(waitFor([&] { return text(260, 340, 250, 40) > 0; }, 15s));
  at(900, 362);
  ASSERT_TRUE(waitFor([&] { return text(660, 440, 100, 30) > 0; }, 10s)) << "no row menu";
  at(699, 454);
  ASSERT_TRUE(waitFor([&] { return text(268, 222, 60, 26) > 0; }, 15s)) << "no detail page";
  // Its overview: the connected app's three environment cards under "배포 상태", the last
  // one's state line where a single "no deployment" line would leave the page empty.
  const bool cards = waitFor([&] { return text(300, 604, 200, 30) > 0; }, 15s);
  shot("8a-overview");
  ASSERT_TRUE(cards) << "no environment cards on the overview";
  // The page's end, the saved screens' preview, for a look.
  xdotool(x.name, {"mousemove", "--window", std::to_string(*window), "600", "600", "click", "--repeat", "15", "5"});
  std::this_thread::sleep_for(1s);
  shot("8b-overview-end");
  xdotool(x.name, {"mousemove", "--window", std::to_string(*window), "600", "600", "click", "--repeat", "15", "4"});
  std::this_thread::sleep_for(1s);
  at(517, 235);
  ASSERT_TRUE(waitFor([&] { return text(268, 270, 660, 120) > 0; }, 15s)) << "the environment tab is empty";
  shot("8-environment");

  // "변수 추가": the editor writes the variable to the folder's .env.development.
  at(887, 297);
  ASSERT_TRUE(waitFor([&] { return text(424, 260, 200, 24) > 0; }, 10s)) << "no variable editor";
  at(640, 380);
  type("API_URL");
  at(640, 464);
  type("https://api.shop.example.com");
  ASSERT_TRUE(waitFor([&] { return text(430, 370, 120, 20) > 0 && text(430, 454, 250, 20) > 0; }, 60s))
      << "the typing did not reach the variable's fields";
  shot("9-variable");
  at(827, 524);  // 저장
  ASSERT_TRUE(waitFor([&] { return readText(app / ".env.development") == "API_URL=\"https://api.shop.example.com\"\n"; }, 10s))
      << readText(app / ".env.development");
  // The value is masked in the list.
  ASSERT_TRUE(waitFor([&] { return text(286, 342, 80, 20) > 0; }, 10s)) << "the variable is not listed";
  std::this_thread::sleep_for(500ms);
  shot("10-variable-saved");

  // The row menu's "목록에서 제거…" asks first; the folder stays on disk.
  at(58, 117);
  ASSERT_TRUE(waitFor([&] { return text(260, 340, 250, 40) > 0; }, 15s));
  at(900, 362);
  ASSERT_TRUE(waitFor([&] { return text(660, 440, 100, 30) > 0; }, 10s)) << "no row menu";
  at(717, 556);
  ASSERT_TRUE(waitFor([&] { return text(444, 320, 200, 26) > 0; }, 10s)) << "no removal dialog";
  std::this_thread::sleep_for(1s);
  shot("11-remove");
  at(781, 465);
  // The open app closes with it: the dashboard, its count of registered apps ("1") lit.
  const bool removed = waitFor([&] { return text(625, 200, 30, 34) > 0; }, 20s);
  std::this_thread::sleep_for(1s);
  shot("12-removed");
  ASSERT_TRUE(removed) << "the app was not removed";
  EXPECT_TRUE(fs::exists(app / ".env.development"));
  at(58, 117);
  ASSERT_TRUE(waitFor([&] { return text(260, 270, 250, 40) > 0; }, 15s));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(text(260, 340, 250, 40), 0) << "the removed app is still listed";
  shot("13-apps");

  x.close(*window);
  EXPECT_EQ(waitExit(pid, 30s), 0) << readText(log);
}

}  // namespace
}  // namespace tarvik::runner::projects_road
