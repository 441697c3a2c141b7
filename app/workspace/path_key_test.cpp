#include "app/workspace/path_key.hpp"
#include "app/workspace/content_hash_forms.hpp"
#include "app/workspace/json_field.hpp"
#include "app/workspace/tarvik_layout.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/base/errors.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using platform::ArgumentError;
using platform::FormatError;

TEST(SafeSegment, RefusesEachUnsafeFormWithItsReason) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"task 1: ü", std::nullopt},
      {"", "비어 있을 수 없다"},
      {".", "`.`·`..` 일 수 없다"},
      {"..", "`.`·`..` 일 수 없다"},
      {"a/b", "경로 구분자를 담을 수 없다"},
      {"a\\b", "경로 구분자를 담을 수 없다"},
      {"a\tb", "제어 문자를 담을 수 없다"},
      {std::string("a\x7f"), "제어 문자를 담을 수 없다"},
  };
  for (const auto& [segment, reason] : cases) EXPECT_EQ(unsafeSegmentReasonOf(segment), reason) << segment;
  TarvikLayout layout("/p");
  EXPECT_EQ(layout.taskChainFile("t-1"), std::filesystem::path("/p/.tarvik/history/tasks/t-1/snapshots.jsonl"));
  try {
    layout.writeJournalFile("../x");
    FAIL();
  } catch (const ArgumentError& e) {
    EXPECT_EQ(e.name(), "opId");
    EXPECT_EQ(e.value(), "../x");
  }
}

TEST(PathKeyNormalizer, RefusesWithoutRepairingAndKeepsTheTextAsPassed) {
  const PathKeyNormalizer n(false);
  const std::vector<std::pair<std::string, std::string>> refused{
      {"", "비어 있을 수 없다"},
      {"\\\\server\\share", "워크스페이스 상대 경로여야 한다 — 절대 경로는 받지 않는다"},
      {"/etc/passwd", "워크스페이스 상대 경로여야 한다 — 절대 경로는 받지 않는다"},
      {"c:name", "워크스페이스 상대 경로여야 한다 — 드라이브 문자를 받지 않는다"},
      {"a//b", "빈 경로 구간을 담을 수 없다(`//` 또는 끝의 `/`)"},
      {"a/", "빈 경로 구간을 담을 수 없다(`//` 또는 끝의 `/`)"},
      {"a/./b", "`.`·`..` 구간을 담을 수 없다 — 정규화가 아니라 거부다"},
      {"a\\..\\b", "`.`·`..` 구간을 담을 수 없다 — 정규화가 아니라 거부다"},
      {std::string("zz/..\0/escaped.txt", 18), "NUL 문자를 담을 수 없다"},
      {std::string("a.txt\0x", 7), "NUL 문자를 담을 수 없다"},
  };
  for (const auto& [path, reason] : refused) {
    EXPECT_EQ(n.invalidReasonOf(path), reason) << path;
    try {
      n.normalize(path);
      ADD_FAILURE() << path;
    } catch (const ArgumentError& e) {
      EXPECT_EQ(e.name(), "relativePath");
      EXPECT_EQ(e.value(), path);
    }
  }
  for (const auto* ok : {"..a/b", ".github/x.yml", "a b/.gitignore", "tab\there"}) {
    EXPECT_EQ(n.invalidReasonOf(ok), std::nullopt) << ok;
  }
}

TEST(PathKeyNormalizer, KeysFollowSeparatorsUnicodeFormAndVolumeCase) {
  const PathKeyNormalizer sensitive(false);
  const PathKeyNormalizer folding(true);
  EXPECT_EQ(sensitive.keyOf("src\\main.dart"), sensitive.keyOf("src/main.dart"));
  EXPECT_EQ(sensitive.keyOf("src/main.dart").hex.size(), 64u);
  EXPECT_NE(sensitive.keyOf("Src/Main.dart"), sensitive.keyOf("src/main.dart"));
  EXPECT_EQ(folding.keyOf("Src/Main.dart"), folding.keyOf("src/main.dart"));
  EXPECT_EQ(folding.normalize("ÄB/C"), "äb/c");
  const std::string precomposed = "caf\xc3\xa9";
  const std::string combining = "cafe\xcc\x81";
  EXPECT_EQ(sensitive.keyOf(precomposed), sensitive.keyOf(combining));
  EXPECT_EQ(folding.keyOf(precomposed), folding.keyOf(combining));
}

TEST(ContentHashForms, ParsesOnlyTheExactRecordForm) {
  const auto hash = platform::contentHashOf("abc");
  std::string upper = hash.hex();
  for (auto& c : upper) c = static_cast<char>(std::toupper(c));
  EXPECT_EQ(tryParseContentHash("sha256:" + upper), hash);
  EXPECT_EQ(contentHashFromHex(upper), hash);
  for (const auto& bad : {"SHA256:" + hash.hex(), "sha256:" + hash.hex().substr(1), "sha256:" + hash.hex() + "0",
                          "sha256:" + hash.hex() + " "}) {
    EXPECT_EQ(tryParseContentHash(bad), std::nullopt) << bad;
  }
  EXPECT_THROW(contentHashFromHex("xyz"), ArgumentError);
  EXPECT_EQ(fanoutOf(contentHashFromHex("0a" + std::string(62, '1'))), "0a");
}

TEST(JsonField, NamesTheFieldTheTypesAndTheLocation) {
  const auto json = Json::parse(R"({"n": 3.0, "s": "x"})");
  try {
    jsonField(json, "n", {JsonKind::integer}, "f.jsonl:3");
    FAIL();
  } catch (const FormatError& e) {
    EXPECT_EQ(e.message(), "f.jsonl:3 — 필드 `n` 의 형식이 다르다: number (기대 integer)");
  }
  EXPECT_TRUE(jsonField(json, "missing", {JsonKind::text, true}).is_null());
  EXPECT_EQ(jsonField(json, "s", {JsonKind::text}).get<std::string>(), "x");
  EXPECT_THROW(jsonField(json, "missing", {JsonKind::text}), FormatError);
}

class VolumeProbeTest : public testing::TempWorkspace {};

TEST_F(VolumeProbeTest, MeasuresThisVolumeAndFallsBackWhenTheFolderCannotBeMade) {
  const auto folder = root / ".tarvik";
  const auto measured = run(VolumeCaseSensitivity::probe(folder));
  EXPECT_TRUE(measured.measured);
  EXPECT_FALSE(measured.caseInsensitive);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  put("plain", "x");
  const auto fallback = run(VolumeCaseSensitivity::probe(root / "plain" / ".tarvik"));
  EXPECT_TRUE(fallback.caseInsensitive);
  EXPECT_FALSE(fallback.measured);
  EXPECT_TRUE(fallback.failure.has_value());
}

}  // namespace
}  // namespace tarvik
