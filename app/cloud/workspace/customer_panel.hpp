#pragma once

#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_panel.hpp"

namespace tarvik {

/// The customer screens' flat panel and push button are the product's own, unchanged.
using CustomerPanel = views::TarvikPanel;
using CustomerButton = views::TarvikButton;

}  // namespace tarvik
