#include "app/source_control/git_unavailable_notice.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

constexpr const char* kOwnership =
    "git config --global --add safe.directory ";

TEST(GitUnavailableNotice, SaysInKoreanWhatHappenedAndWhatToRun) {
  const std::string refused =
      "다른 사용자 계정의 저장소라서 git 이 열기를 거부했어요. 믿을 수 있는 저장소라면 아래 명령을 터미널에서 "
      "실행한 뒤 다시 시도하세요.";
  const std::string notFound = "git 을 찾지 못했어요. git 을 설치하거나 PATH 에서 찾을 수 있게 한 뒤 다시 시도하세요.";
  const std::string failed =
      "git 이 오류로 끝나 변경 사항을 읽지 못했어요. 이 폴더에서 터미널로 아래 명령을 실행하면 까닭을 볼 수 있어요.";
  struct Case {
    const char* name;
    std::string message;
    GitUnavailableNotice want;
  };
  const Case cases[] = {
      // git 2.36 and later.
      {"dubious ownership",
       "fatal: detected dubious ownership in repository at '/home/lee/app'\n"
       "To add an exception for this directory, call:\n\n\tgit config --global --add safe.directory /home/lee/app",
       {refused, std::string(kOwnership) + "/home/lee/app"}},
      // git 2.35.2 to 2.35.x.
      {"unsafe repository",
       "fatal: unsafe repository ('/srv/my app' is owned by someone else)\n"
       "To add an exception for this directory, call:\n\n\tgit config --global --add safe.directory '/srv/my app'",
       {refused, std::string(kOwnership) + "'/srv/my app'"}},
      {"a quote in the path",
       "fatal: detected dubious ownership in repository at '/tmp/it's'\nTo add an exception for this directory, call:",
       {refused, std::string(kOwnership) + "'/tmp/it'\\''s'"}},
      {"only git's own proposal names the path",
       "fatal: unsafe repository\nTo add an exception for this directory, call:\n\n"
       "\tgit config --global --add safe.directory /work/x",
       {refused, std::string(kOwnership) + "/work/x"}},
      {"the reader's own words", "git status 가 제한 시간 안에 끝나지 않아 중단했습니다",
       {"git status 가 제한 시간 안에 끝나지 않아 중단했습니다", std::nullopt}},
      {"git is not installed", "No such file or directory", {notFound, std::nullopt}},
      {"git is not on the PATH", "cannot start \"git\": not found on the child's PATH", {notFound, std::nullopt}},
      {"git cannot be run", "Permission denied",
       {"git 을 실행할 권한이 없어요. git 실행 파일의 권한을 확인한 뒤 다시 시도하세요.", std::nullopt}},
      // A missing file named by git itself is git's failure, not a missing git.
      {"git's own missing file", "fatal: Invalid path '/x/.git/index': No such file or directory", {failed, "git status"}},
      {"anything else git says", "error: bad signature 0x00000000\nfatal: index file corrupt", {failed, "git status"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gitUnavailableNotice(c.message), c.want);
  }
}

TEST(GitUnavailableNotice, ShellQuotingKeepsPlainPathsBare) {
  for (const auto& [in, want] : {std::pair<std::string, std::string>{"/home/lee/app-2.0_x", "/home/lee/app-2.0_x"},
                                 {"/srv/my app", "'/srv/my app'"},
                                 {"/tmp/$HOME;rm", "'/tmp/$HOME;rm'"},
                                 {"it's", "'it'\\''s'"},
                                 {"", "''"}}) {
    EXPECT_EQ(shellQuoted(in), want) << in;
  }
}

}  // namespace
}  // namespace tarvik
