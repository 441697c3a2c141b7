#pragma once

#include "app/agent/agent_tools.hpp"
#include "app/agent/managed_agent_file_bridge.hpp"
#include "app/workspace/file_edit_lock_registry.hpp"
#include "app/workspace/path_key.hpp"
#include "app/workspace/tarvik_layout.hpp"
#include "engine/headless/widget_tester.hpp"
#include "platform/crypto/sha256.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace tarvik::testing {

/// A real file bridge over a temporary project on the tester's loop, with helpers that
/// raise edit requests as the in-process agent would.
class ReviewBridgeFixture {
 public:
  explicit ReviewBridgeFixture(engine::WidgetTester& tester, const std::string& name) : tester_(tester) {
    platform::sha256("");
    root = std::filesystem::temp_directory_path() / ("tarvik-review-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "lib");
    write("lib/main.dart", "void main() {\n  runApp(const App());\n}\n");
    write("lib/logo.png", std::string("\x89PNG\0\0", 6));
    gate = tester.loop().runUntilComplete(FileWorkspaceGate::open(root));
    leases = std::make_unique<FileEditLockRegistry>(TarvikLayout(root), PathKeyNormalizer(false));
    bridge = std::make_unique<ManagedAgentFileBridge>(
        *gate, *leases, "owner",
        [this](const ManagedAgentRequestContext&, std::vector<std::string>) { return beforeApply(); },
        [](const ManagedAgentRequestContext&, std::function<awaitable<FileEditResult>()> action) {
          return runAlone(std::move(action));
        });
  }
  ~ReviewBridgeFixture() {
    tester_.loop().runUntilComplete(bridge->close());
    bridge.reset();
    leases.reset();
    gate.reset();
    std::filesystem::remove_all(root);
  }

  void write(const std::string& path, const std::string& text) {
    std::ofstream out(root / path, std::ios::binary);
    out << text;
  }
  std::string read(const std::string& path) {
    std::ifstream in(root / path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  ManagedAgentRequestContext context(std::string session = "S", int turn = 1) {
    return ManagedAgentRequestContext{"owner", root.string(), std::move(session), "task", true, {}, turn};
  }
  /// Raises an edit and waits until the bridge shows it as a proposal.
  std::shared_ptr<InProcessFileEditRequest> propose(FileEditOperation op, ManagedAgentRequestContext ctx) {
    const auto before = bridge->proposals().size();
    const auto n = std::to_string(++counter_);
    auto request = std::make_shared<InProcessFileEditRequest>("req-" + n, std::move(op), ToolResultSink("c" + n));
    tester_.loop().spawn(bridge->handle(std::move(ctx), std::shared_ptr<FileEditRequested>(request)));
    EXPECT_TRUE(tester_.runAsync([&] { return bridge->proposals().size() > before; }));
    return request;
  }
  /// Waits until no proposal is applying or waiting for its decision to be acted on.
  void settle(const std::function<bool()>& done) { EXPECT_TRUE(tester_.runAsync(done)); }

  std::filesystem::path root;
  std::unique_ptr<FileWorkspaceGate> gate;
  std::unique_ptr<FileEditLockRegistry> leases;
  std::unique_ptr<ManagedAgentFileBridge> bridge;
  bool changeBeforeApply = false;

 private:
  static awaitable<FileEditResult> runAlone(std::function<awaitable<FileEditResult>()> action) {
    auto result = co_await action();
    co_return result;
  }
  awaitable<void> beforeApply() {
    if (changeBeforeApply) write("lib/main.dart", "changed behind the review\n");
    co_return;
  }

  engine::WidgetTester& tester_;
  int counter_ = 0;
};

}  // namespace tarvik::testing
