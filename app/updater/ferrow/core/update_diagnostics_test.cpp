#include "app/updater/ferrow/core/update_diagnostics.hpp"

#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using namespace std::chrono_literals;

struct DiagnosticsClock {
  Microseconds now = Microseconds(std::chrono::sys_days(std::chrono::year_month_day(
      std::chrono::year(2026), std::chrono::month(3), std::chrono::day(1)))) + 9h + 500ms;
  UpdateDiagnosticsRecorder::Clock clock() {
    return [this] {
      now += 1us;
      return now;
    };
  }
};

std::vector<std::string> reportLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

TEST(UpdateProblemReport, PlainTextLayout) {
  DiagnosticsClock time;
  UpdateDiagnosticsRecorder recorder(time.clock());
  recorder.record(UpdateDiagnosticLevel::info, "Checking for updates from https://e/app-archive.json",
                  UpdateDiagnosticStage::check);
  recorder.record(UpdateDiagnosticLevel::error, "Download failed", UpdateDiagnosticStage::download,
                  std::make_exception_ptr(platform::FormatError("token=abc leaked")));
  const auto report = recorder.buildReport("1.4.0+57", std::make_exception_ptr(platform::StateError("Refused.")),
                                           "/tmp/ferrow_stage_1", "1.5.0");
  recorder.record(UpdateDiagnosticLevel::info, "later", UpdateDiagnosticStage::cleanup);
  EXPECT_EQ(report.toPlainText(),
            "Update Problem Report\n"
            "Generated: 2026-03-01T09:00:00.500003Z\n"
            "Package version: 3.2.3\n"
            "Platform: linux\n"
            "Channel: stable\n"
            "App version: 1.4.0+57\n"
            "Update version: 1.5.0\n"
            "Staging path: /tmp/ferrow_stage_1\n"
            "Failure: Bad state: Refused.\n"
            "\n"
            "Diagnostics:\n"
            "[2026-03-01T09:00:00.500001Z] INFO check: Checking for updates from https://e/app-archive.json\n"
            "[2026-03-01T09:00:00.500002Z] ERROR download: Download failed\n"
            "  Error: token=<redacted> leaked");

  const auto bare = UpdateDiagnosticsRecorder(time.clock(), "windows").buildReport("", nullptr, std::nullopt, "");
  const auto lines = reportLines(bare.toPlainText());
  EXPECT_EQ(lines[3], "Platform: windows");
  EXPECT_EQ(lines[5], "Failure: null");
  EXPECT_EQ(lines.back(), "Diagnostics:");
  EXPECT_EQ(lines.size(), 8u) << "no optional lines for absent or empty texts";
}

TEST(UpdateDiagnosticsRecorder, KeepsTheLastEightyEntries) {
  DiagnosticsClock time;
  UpdateDiagnosticsRecorder recorder(time.clock());
  for (int i = 0; i < 81; ++i) recorder.record(UpdateDiagnosticLevel::info, "entry " + std::to_string(i), UpdateDiagnosticStage::check);
  EXPECT_EQ(recorder.entries().size(), 80u);
  EXPECT_EQ(recorder.entries().front().message, "entry 1");
  auto lines = reportLines(recorder.buildReport(std::nullopt, nullptr).toPlainText());
  EXPECT_EQ(lines[8], "Entries omitted: 1 older entries");

  // A report given more than 80 entries keeps the last 80 and adds the rest to the count.
  UpdateDiagnosticEntry entry;
  entry.message = "x";
  std::vector<UpdateDiagnosticEntry> many(85, entry);
  many.back().message = "last";
  const UpdateProblemReport report(time.now, many, 3, nullptr);
  EXPECT_EQ(report.entries.size(), 80u);
  EXPECT_EQ(report.omittedEntries, 8u);
  EXPECT_EQ(report.entries.back().message, "last");

  recorder.clear();
  EXPECT_EQ(recorder.omittedEntries(), 0u);
  lines = reportLines(recorder.buildReport(std::nullopt, nullptr).toPlainText());
  EXPECT_EQ(lines.back(), "Diagnostics:");
}

TEST(UpdateProblemReport, RedactionMasksCredentialsOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"Authorization: Bearer abc.def", "Authorization: <redacted>"},
      {"AUTHORIZATION:Basic dXNlcjpw\nnext line", "AUTHORIZATION: <redacted>\nnext line"},
      {"authorization: Bearer abc, other", "authorization: <redacted>, other"},
      {"Authorization: Bearer abc api_key=xyz", "Authorization: <redacted> api_key=<redacted>"},
      {"GET /a?access_token=abc&page=2&apiKey=k1&x=y", "GET /a?access_token=<redacted>&page=2&apiKey=<redacted>&x=y"},
      {"monkey=banana", "monkey=<redacted>"},
      {"the signature is wrong", "the signature is wrong"},
      {"password   =   hunter2; user=bob", "password=<redacted>; user=bob"},
      {"Secret : s3", "Secret: <redacted>"},
      {"client-credentials:abc def", "client-credentials: <redacted> def"},
      {"no secrets here", "no secrets here"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(redactUpdateText(in), want) << in;
}

}  // namespace
}  // namespace tarvik
