#include "app/design/components/components/infra/surface_backdrop.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/rendering/layer.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

namespace tarvik::kit::surface_backdrop_test {

using engine::WidgetRef;

class ShaderSupport {
 public:
  ShaderSupport() {
    SurfaceRefractionProgram::debugReset();
    SurfaceRefractionProgram::debugIsShaderFilterSupported = [] { return true; };
  }
  ~ShaderSupport() { SurfaceRefractionProgram::debugReset(); }
};

const CoreSurfaceRefraction kLens{.bezel = 8, .strength = 0.5, .dispersion = 0.1, .lens = 0.3, .fallbackBlurAdd = 4};
const engine::ImageFilter kMaterial = engine::ImageFilter::blur(10, 10);

std::shared_ptr<const FragmentProgram> program() {
  return std::make_shared<FragmentProgram>(std::string(SurfaceRefractionProgram::kAssetKey), 14);
}

/// A 100 × 40 backdrop at (20, 30), optionally wrapped by `around`.
WidgetRef scene(RenderSurfaceBackdrop::Values values,
                const std::function<WidgetRef(WidgetRef)>& around = [](WidgetRef w) { return w; }) {
  return engine::Align(
      {.alignment = {-1, -1},
       .child = around(engine::Padding(
           {.padding = engine::EdgeInsets::fromLTRB(20, 30, 0, 0),
            .child = engine::SizedBox(
                {.width = 100, .height = 40,
                 .child = SurfaceBackdrop({.values = std::move(values), .child = engine::SizedBox({})})})}))});
}

RenderSurfaceBackdrop& box(engine::WidgetTester& t) {
  return t.renderObjectAs<RenderSurfaceBackdrop>(engine::find::byType<SurfaceBackdrop>());
}

TEST(RenderSurfaceBackdrop, FeedsTheProgramTheSurfaceInDevicePixels) {
  ShaderSupport support;
  engine::WidgetTester t({400, 300}, 2.0);
  const auto prog = program();
  t.pumpWidget(scene({.material = kMaterial, .program = prog, .refraction = kLens, .bodyShade = 0.25,
                      .cornerRadius = 12, .devicePixelRatio = 2}));
  const SurfaceBackdropFilter filter = box(t).resolveFilter();
  EXPECT_EQ(filter.material, kMaterial);
  ASSERT_NE(filter.shader, nullptr);
  const std::vector<double> want{0, 0, 8, 24, 0.5, 1.5, 0.1, 40, 60, 200, 80, 0.3, 0, 0.25};
  EXPECT_EQ(filter.shader->floats(), want);
  EXPECT_EQ(box(t).resolveFilter().shader, filter.shader) << "one shader instance, rewritten in place";
}

TEST(RenderSurfaceBackdrop, DropsTheRefractionWhereTheBackdropIsNotTheRootPass) {
  ShaderSupport support;
  struct Case {
    const char* name;
    std::function<WidgetRef(WidgetRef)> around;
    bool readsRoot;
  };
  const std::vector<Case> cases{
      {"in the page", [](WidgetRef w) { return w; }, true},
      {"in an opacity layer at the origin", [](WidgetRef w) { return engine::Opacity({.opacity = 0.5, .child = w}); },
       true},
      {"in a plain clip 10 px right",
       [](WidgetRef w) {
         return engine::Padding({.padding = engine::EdgeInsets::fromLTRB(10, 0, 0, 0),
                                 .child = engine::ClipRect({.clipBehavior = engine::Clip::hardEdge, .child = w})});
       },
       true},
      {"in a saved-layer clip 10 px right",
       [](WidgetRef w) {
         return engine::Padding(
             {.padding = engine::EdgeInsets::fromLTRB(10, 0, 0, 0),
              .child = engine::ClipRect({.clipBehavior = engine::Clip::antiAliasWithSaveLayer, .child = w})});
       },
       false},
      {"in an image filter",
       [](WidgetRef w) { return engine::ImageFiltered({.imageFilter = engine::ImageFilter::blur(1, 1), .child = w}); },
       false},
  };
  for (const auto& c : cases) {
    for (double shade : {0.0, 0.5}) {
      engine::WidgetTester t({400, 300});
      t.pumpWidget(scene({.material = kMaterial, .program = program(), .refraction = kLens, .bodyShade = shade,
                          .cornerRadius = 12, .devicePixelRatio = 1},
                         c.around));
      ASSERT_NE(box(t).debugLayer(), nullptr) << c.name;
      EXPECT_EQ(backdropReadsRootPass(*box(t).debugLayer()), c.readsRoot) << c.name;
      const SurfaceBackdropFilter filter = box(t).resolveFilter();
      EXPECT_EQ(filter.material, kMaterial) << c.name;
      if (c.readsRoot) {
        ASSERT_NE(filter.shader, nullptr) << c.name;
        EXPECT_EQ(filter.shader->getFloat(4), 0.5) << c.name;
      } else if (shade > 0) {
        ASSERT_NE(filter.shader, nullptr) << c.name << ": the body shade still runs the shader";
        EXPECT_EQ(filter.shader->getFloat(2), 0) << c.name;
        EXPECT_EQ(filter.shader->getFloat(4), 0) << c.name;
        EXPECT_EQ(filter.shader->getFloat(5), 1) << c.name << ": index 1 without a lens";
        EXPECT_EQ(filter.shader->getFloat(13), shade) << c.name;
      } else {
        EXPECT_EQ(filter.shader, nullptr) << c.name << ": material only";
      }
    }
  }
}

TEST(RenderSurfaceBackdrop, WithoutShaderFiltersTheFilterIsTheMaterial) {
  SurfaceRefractionProgram::debugReset();
  engine::WidgetTester t({400, 300});
  t.pumpWidget(scene({.material = kMaterial, .program = program(), .refraction = kLens, .bodyShade = 1,
                      .cornerRadius = 12, .devicePixelRatio = 1}));
  EXPECT_EQ(box(t).resolveFilter().shader, nullptr);
  EXPECT_EQ(box(t).debugLayer()->filter(), kMaterial);
}

TEST(RenderSurfaceBackdrop, ANewProgramDisposesTheOldShaderAndSettersRepaintOnlyOnChange) {
  ShaderSupport support;
  engine::WidgetTester t({400, 300});
  const auto first = program();
  RenderSurfaceBackdrop::Values values{.material = kMaterial, .program = first, .refraction = kLens,
                                       .cornerRadius = 12, .devicePixelRatio = 1};
  t.pumpWidget(scene(values));
  const auto shader = box(t).resolveFilter().shader;
  ASSERT_NE(shader, nullptr);

  t.pumpWidget(scene(values));
  EXPECT_FALSE(box(t).needsPaint());
  EXPECT_FALSE(shader->debugDisposed()) << "the same program keeps its shader";

  values.program = program();
  t.pumpWidget(scene(values));
  EXPECT_TRUE(shader->debugDisposed());
  const auto next = box(t).resolveFilter().shader;
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next, shader);

  box(t).setBodyShade(std::numeric_limits<double>::quiet_NaN());
  t.pump();
  box(t).setBodyShade(std::numeric_limits<double>::quiet_NaN());
  EXPECT_TRUE(box(t).needsPaint()) << "NaN always counts as a change";
}

TEST(SurfaceRectInBackdropPixels, MapsTheBoundsThroughTheTransformAndScales) {
  const engine::Rect r = surfaceRectInBackdropPixels({100, 40}, engine::Matrix4::translationValues(20, 30), 2);
  EXPECT_EQ(r, engine::Rect::fromLTWH(40, 60, 200, 80));
}

}  // namespace tarvik::kit::surface_backdrop_test
