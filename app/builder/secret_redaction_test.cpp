#include "app/builder/secret_redaction.hpp"

#include "app/builder/screen_feedback_redactor.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using R = ScreenFeedbackRedactor;

TEST(ScreenFeedbackRedactor, ScrubsPathsUrlsCredentialsAndOpaqueRuns) {
  const std::string letters40(40, 'a');
  const std::string mixed40 = std::string(39, 'a') + "1";
  const std::vector<std::pair<std::string, std::string>> cases{
      {"see file:///etc/x and ws://h/a", "see [제외됨] and [제외됨]"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/"},
      {"http://127.0.0.1:8080/a", "[제외됨]"},
      {"https://localhost/x?y", "[제외됨]"},
      {"https://example.com/a", "https://example.com/a"},
      {R"(C:\Users\kim\app)", "[제외됨]"},
      {R"(\\server\share\x)", "[제외됨]"},
      {"at /Users/kim/app.dart:3", "at [제외됨]"},
      {"/tmpfile stays", "/tmpfile stays"},
      {"/home/kim/src/a.dart", "[제외됨]"},
      {"~/notes.txt", "[제외됨]"},
      {"key sk-abcdefghijklmnop1234 end", "key [제외됨] end"},
      {"ghp_" + std::string(20, 'A'), "[제외됨]"},
      {"github_pat_" + std::string(22, 'b'), "[제외됨]"},
      {"AKIA" + std::string(16, 'Z'), "[제외됨]"},
      {"AIza" + std::string(30, 'c'), "[제외됨]"},
      {"Bearer abcdefghijkl", "[제외됨]"},
      {"-----BEGIN RSA PRIVATE KEY-----\nAAA\n-----END RSA PRIVATE KEY-----\nafter", "[제외됨]\nafter"},
      {"-----BEGIN PRIVATE KEY-----\nAAA", "[제외됨]"},
      {"token=abcdef", "token=[제외됨]"},
      {"token=abcde", "token=abcde"},
      {"myApiKey: 'quoted'", "myApiKey: 'quoted'"},
      {"MY_PASSWORD = hunter22", "MY_PASSWORD = [제외됨]"},
      {letters40, letters40},
      {mixed40, "[제외됨]"},
      {"x/" + mixed40, "x/" + mixed40},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(R::scrub(in), want) << in;
  EXPECT_EQ(R::scrub(mixed40, false), mixed40);
}

TEST(ScreenFeedbackRedactor, LinesAndBlocksAreCleanedAndClipped) {
  EXPECT_EQ(R::line("  a\u200B b\u200C\t\n c\x01 ", false), "a b\u200C c");
  const std::string long81 = std::string(80, 'x') + "😀";
  EXPECT_EQ(R::line(long81, false), std::string(79, 'x') + "…");
  EXPECT_EQ(R::line(std::string(79, 'x') + "😀", false), std::string(79, 'x') + "😀");
  EXPECT_EQ(R::line("ab      cd", false, 4), "ab…");
  EXPECT_EQ(R::block("첫째  \r\n\n\n\n둘째\u2028셋째\vx\f"), "첫째\n\n둘째\n셋째 x");
}

TEST(ScreenFeedbackRedactor, RelativePathsStayInsideTheProject) {
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases{
      {std::nullopt, std::nullopt},
      {R"(.\lib\\main.dart)", "lib/main.dart"},
      {"lib/./src//a.dart", "lib/src/a.dart"},
      {"C:/x/a.dart", std::nullopt},
      {"/abs/a.dart", std::nullopt},
      {"~/a.dart", std::nullopt},
      {"package:app/a.dart", std::nullopt},
      {"lib/../a.dart", std::nullopt},
      {"lib/\x07" "a.dart", std::nullopt},
      {"   ", std::nullopt},
      {std::string(301, 'a'), std::nullopt},
      {"lib/sk-abcdefghijklmnop1234.dart", std::nullopt},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(R::relativePath(in), want) << in.value_or("(none)");
}

TEST(RedactSecrets, MasksCredentialsAndAssignmentValues) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"https://kim:pw@github.com/x", "https://***@github.com/x"},
      {"ghp_abc123 and github_pat_a_b", "*** and ***"},
      {"sk-proj-abc_DEF-1", "***"},
      {"AIzaSyAbc-_", "***"},
      {"id AKIAABCDEF1234567890.", "id ***."},
      {"Authorization: Bearer abc.def", "Authorization: *** ***"},
      {"bearer xyz rest", "bearer *** rest"},
      {"password=hunter2 next", "password=*** next"},
      {R"(password: "a\"b" tail)", R"(password: "***" tail)"},
      {R"(secret='never ends)", "secret='***"},
      {R"({\"token\": \"abc\"})", R"({\"token\": \"***\"})"},
      {"nothing here", "nothing here"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(redactSecrets(in), want) << in;
}

TEST(SecretFiles, KnownKindsAndCredentialTextAreRecognised) {
  for (const char* path : {".env", "app/.env.local", "android/key.properties", ".npmrc", "home/.netrc",
                           "keys/release.jks", "server.pem", "id_ed25519", "upload.keystore"}) {
    EXPECT_TRUE(isSecretBearingPath(path)) << path;
  }
  for (const char* path : {"lib/env.dart", "environment.md", "lib/main.dart", "keys.txt"}) {
    EXPECT_FALSE(isSecretBearingPath(path)) << path;
  }
  for (const std::string& text : {std::string("OPENAI=sk-") + std::string(20, 'a'), "ghp_" + std::string(24, '9'),
                                 "AKIA" + std::string(16, 'Q'), "AIza" + std::string(35, 'k'),
                                 std::string("-----BEGIN OPENSSH PRIVATE KEY-----"),
                                 std::string("remote = https://me:tok@host/repo.git"), "sk_live_" + std::string(12, 'x')}) {
    EXPECT_TRUE(holdsCredential(text)) << text;
  }
  for (const std::string& text : {std::string("skill-level"), std::string("https://host/a@b"), std::string("ghp_short")}) {
    EXPECT_FALSE(holdsCredential(text)) << text;
  }
}

}  // namespace
}  // namespace tarvik
