// Precompiled for the libraries that build on the shared views (cmake/tarvik.cmake).
#include "cmake/precompiled_kit.hpp"

#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"
