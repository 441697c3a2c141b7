#include "app/editor/tarvik_monaco_edit_snapshot.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace tarvik {
namespace {

/// Another kind of page, as the quick fixes' tests write them. This file sees only the
/// interface and is compiled on its own (see CMakeLists.txt), so the linker alone decides
/// which destructor runs, beside the surface's snapshot in the same binary.
class OtherPage final : public TarvikMonacoEditSnapshot {
 public:
  explicit OtherPage(bool& destroyed) : destroyed_(destroyed) {}
  ~OtherPage() override { destroyed_ = true; }

  std::string text() const override { return text_; }
  bool isCurrent() const override { return true; }
  awaitable<std::optional<std::int64_t>> commit(std::string, std::function<bool()>) override { co_return 1; }
  void acknowledge(const std::string&, std::int64_t) override {}
  awaitable<void> compensate(std::string, std::optional<std::int64_t>) override { co_return; }
  void release() override {}

 private:
  bool& destroyed_;
  std::string text_ = "other\n";
};

TEST(TarvikMonacoEditSnapshot, AnotherKindOfPageIsDestroyedAsItself) {
  bool destroyed = false;
  std::shared_ptr<TarvikMonacoEditSnapshot> page = std::make_shared<OtherPage>(destroyed);
  EXPECT_EQ(page->text(), "other\n");
  page.reset();
  EXPECT_TRUE(destroyed);
}

}  // namespace
}  // namespace tarvik
