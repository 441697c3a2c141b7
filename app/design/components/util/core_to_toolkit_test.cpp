#include "app/design/components/util/core_to_toolkit.hpp"

#include <gtest/gtest.h>

namespace tarvik::kit {
namespace {

TEST(CoreColorToToolkit, Placeholder) { EXPECT_EQ(CoreColorToToolkit::toValue(CoreColor(0xFF000000)).alpha(), 255); }

}  // namespace
}  // namespace tarvik::kit
