#pragma once

#include "app/customer/preview/customer_base_preview.hpp"
#include "app/views/preview/tarvik_preview_device.hpp"
#include "app/views/preview/tarvik_preview_viewport.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/navigation/navigation_bar.hpp"
#include "app/design/components/theme/theme.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/rendering/render_box.hpp"
#include "engine/widgets/media_query.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace tarvik::base_preview_test {

namespace find = engine::find;

inline engine::Finder byKey(const std::string& key) { return find::byKey(engine::ValueKey(key)); }

inline const views::TarvikPreviewDevice& preset(const std::string& id) {
  for (const auto& d : views::TarvikPreviewDevice::presets())
    if (d.id == id) return d;
  throw std::runtime_error(id);
}

/// The mock as the stage shows it: inside a viewport for `device` (none: no viewport),
/// under the application's own theme `appTheme`.
inline engine::WidgetRef mockRoot(engine::Size size, const views::TarvikPreviewDevice* device,
                           const kit::ThemeData& appTheme = views::TarvikTheme::dark()) {
  engine::WidgetRef mock = CustomerBasePreviewViewport({.appName = "단골 예약"});
  if (device) mock = views::TarvikPreviewViewport({.device = *device, .child = std::move(mock)});
  return engine::MediaQuery({.data = {.size = size}, .child = kit::Theme({.data = appTheme, .child = std::move(mock)})});
}

class BasePreviewTest : public ::testing::Test {
 protected:
  void pumpMock(engine::Size size, const views::TarvikPreviewDevice* device) {
    tester_ = std::make_unique<engine::WidgetTester>(size);
    tester_->pumpWidget(mockRoot(size, device));
    tester_->pumpAndSettle();
  }
  engine::WidgetTester& t() { return *tester_; }
  void tapText(const std::string& text) {
    t().tap(find::text(text));
    t().pumpAndSettle();
  }
  void tapKey(const std::string& key) {
    t().tap(byKey(key));
    t().pumpAndSettle();
  }
  bool shows(const std::string& text) const { return tester_->exists(find::text(text)); }
  int selectedTab() const {
    return tester_->widget<kit::NavigationBar>(byKey("base.preview.navigation")).props.selectedIndex.value_or(-1);
  }
  double layoutWidth() const {
    return tester_->renderObjectAs<engine::RenderBox>(find::byType<CustomerBasePreview>()).size().width;
  }
  bool confirmEnabled() const { return tester_->widget<kit::Button>(byKey("base.preview.confirm")).enabled(); }
  int cardCount() const {
    int n = 0;
    for (int i = 0; i < 4; ++i) n += tester_->exists(byKey("base.preview.card." + std::to_string(i))) ? 1 : 0;
    return n;
  }
  void expectGolden(const std::string& name) {
    const auto result = t().matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + ".png");
    EXPECT_TRUE(result.matches) << name << ": " << result.message;
  }

  engine::ReducedMotion::Scope motion_{true};
  std::unique_ptr<engine::WidgetTester> tester_;
};

}  // namespace tarvik::base_preview_test
