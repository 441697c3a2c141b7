#pragma once

// The problem record lives with the views that show it; this path stays for the includes
// not yet moved to it.
#include "app/views/tarvik_problem_entry.hpp"
