#include "app/views/tarvik_problem_entry.hpp"

namespace tarvik {

std::string TarvikProblemEntry::toString() const {
  return "TarvikProblemEntry(" + path + ":" + std::to_string(line) + ":" + std::to_string(column) + " " + message + ")";
}

}  // namespace tarvik
