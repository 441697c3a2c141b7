// The JSON reader and writer that the precompiled headers declare (cmake/json_instantiations.hpp),
// instantiated here once for every library.
#define TARVIK_JSON_INSTANTIATION template
#include "cmake/json_instantiations.hpp"
