#include "app/editor/tarvik_diagnostics_sink.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

const Diagnostic kError{{0, 0, 0, 1}, DiagnosticSeverity::error, "e", std::nullopt};

TEST(TarvikDiagnosticsSink, KeepsFilesInFirstPublishedOrderAndNotifiesOnRealChanges) {
  TarvikDiagnosticsSink sink;
  int notified = 0;
  auto listener = sink.addListener([&] { ++notified; });

  sink.publish("file:///b", {});
  EXPECT_EQ(notified, 0);
  sink.publish("file:///b", {kError});
  sink.publish("file:///a", {kError});
  const auto before = sink.diagnosticsOf("file:///b");
  sink.publish("file:///b", {kError, kError});
  EXPECT_EQ(sink.files(), (std::vector<std::string>{"file:///b", "file:///a"}));
  EXPECT_NE(sink.diagnosticsOf("file:///b"), before);  // a new list object
  EXPECT_EQ(before->size(), 1u);                        // the old one is untouched
  EXPECT_EQ(notified, 3);

  sink.publish("file:///b", {});
  sink.publish("file:///b", {kError});
  EXPECT_EQ(sink.files(), (std::vector<std::string>{"file:///a", "file:///b"}));
  EXPECT_TRUE(sink.diagnosticsOf("file:///none")->empty());
  EXPECT_EQ(notified, 5);

  sink.clear();
  EXPECT_TRUE(sink.files().empty());
  sink.clear();
  EXPECT_EQ(notified, 6);
  EXPECT_EQ(sink.status(), LanguageServerStatus(LanguageServerStarting{}));
}

TEST(TarvikDiagnosticsSink, EqualStatusesAreIgnored) {
  TarvikDiagnosticsSink sink;
  int notified = 0;
  auto listener = sink.addListener([&] { ++notified; });
  const struct {
    LanguageServerStatus status;
    int notifiedAfter;
  } steps[] = {
      {LanguageServerStarting{}, 0},       {LanguageServerRunning{}, 1},  {LanguageServerRunning{}, 1},
      {LanguageServerAbsent{"one"}, 2},    {LanguageServerAbsent{"two"}, 3}, {LanguageServerExited{1}, 4},
      {LanguageServerExited{1}, 4},        {LanguageServerExited{2}, 5},
  };
  for (const auto& step : steps) {
    sink.serverStatus(step.status);
    EXPECT_EQ(notified, step.notifiedAfter) << toString(step.status);
  }
}

}  // namespace
}  // namespace tarvik
