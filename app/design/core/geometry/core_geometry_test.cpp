#include "app/design/core/geometry/core_alignment.hpp"
#include "app/design/core/geometry/core_border_radius.hpp"
#include "app/design/core/geometry/core_edge_insets.hpp"
#include "app/design/core/geometry/core_gradient.hpp"
#include "app/design/core/geometry/core_offset.hpp"
#include "app/design/core/geometry/core_semantic_role.hpp"
#include "app/design/core/geometry/core_vector_glyph.hpp"
#include "app/design/core/styles/core_state_layer.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

TEST(CoreEdgeInsets, DirectionalInsetsDifferFromAbsoluteOnes) {
  const CoreEdgeInsets absolute{8, 4, 8, 4, false};
  const CoreEdgeInsets directional{8, 4, 8, 4, true};
  EXPECT_NE(absolute, directional);
  EXPECT_EQ(absolute.toString(), "CoreEdgeInsets(8.0, 4.0, 8.0, 4.0)");
  EXPECT_EQ(directional.toString(),
            "CoreEdgeInsets.directional(start: 8.0, top: 4.0, end: 8.0, bottom: 4.0)");
  EXPECT_EQ(directional.copyWith({.top = 2}), (CoreEdgeInsets{8, 2, 8, 4, true}));
  EXPECT_EQ(CoreEdgeInsets::symmetric(16, 8), (CoreEdgeInsets{16, 8, 16, 8, false}));
}

TEST(GeometryRecords, TextForms) {
  EXPECT_EQ((CoreBorderRadius{4, 4, 0, 0}).toString(),
            "CoreBorderRadius(tl=4.0, tr=4.0, bl=0.0, br=0.0)");
  EXPECT_EQ((CoreOffset{0.5, -2}).toString(), "CoreOffset(0.5, -2.0)");
  EXPECT_EQ((CoreAlignment{-1, 0}).toString(), "CoreAlignment(-1.0, 0.0)");
  EXPECT_EQ((CoreStateLayer{0.03, 0.08, 0.12}).toString(),
            "CoreStateLayer(hover: 0.03, focus: 0.08, pressed: 0.12)");
  EXPECT_EQ(platform::enumToString(CoreAxis::vertical), "CoreAxis.vertical");
}

TEST(GeometryRecords, EqualityAndHashFollowTheFields) {
  const CoreGradient a{CoreGradientType::linear,
                       {CoreColor(0xFF000000), CoreColor(0xFFFFFFFF)},
                       {0.0, 1.0},
                       {-1, 0},
                       {1, 0}};
  CoreGradient b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<CoreGradient>{}(a), std::hash<CoreGradient>{}(b));
  b.stops = {0.0, 0.9};
  EXPECT_NE(a, b);

  const CoreVectorGlyph even{"M 0 0 L 1 1 Z", 24, 24, CoreVectorFillRule::evenOdd};
  CoreVectorGlyph nonZero = even;
  nonZero.fillRule = CoreVectorFillRule::nonZero;
  EXPECT_NE(even, nonZero);

  // -0.0 and 0.0 are equal and hash alike.
  EXPECT_EQ((CoreOffset{-0.0, 1}), (CoreOffset{0.0, 1}));
  EXPECT_EQ(std::hash<CoreOffset>{}({-0.0, 1}), std::hash<CoreOffset>{}({0.0, 1}));
}

TEST(CoreSemanticRole, RolesCarryTheirSupportLevel) {
  EXPECT_EQ(supportOf(CoreSemanticRole::tabList), CoreSemanticRoleSupport::mapped);
  EXPECT_EQ(supportOf(CoreSemanticRole::contentInfo), CoreSemanticRoleSupport::mapped);
  EXPECT_EQ(supportOf(CoreSemanticRole::button), CoreSemanticRoleSupport::flagged);
  EXPECT_EQ(supportOf(CoreSemanticRole::presentation), CoreSemanticRoleSupport::flagged);
  EXPECT_EQ(supportOf(CoreSemanticRole::application), CoreSemanticRoleSupport::absent);
  EXPECT_EQ(supportOf(CoreSemanticRole::toolbar), CoreSemanticRoleSupport::absent);
  EXPECT_EQ(supportOf(CoreSemanticRole::tooltip), CoreSemanticRoleSupport::deferred);
  EXPECT_EQ(static_cast<int>(CoreSemanticRole::alert), 45);
}

}  // namespace
}  // namespace tarvik
