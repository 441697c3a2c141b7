#include "app/contracts/diagnostic.hpp"

namespace tarvik {

std::string DiagnosticRange::toString() const {
  return "DiagnosticRange(" + std::to_string(startLine) + ":" + std::to_string(startCharacter) + "-" +
         std::to_string(endLine) + ":" + std::to_string(endCharacter) + ")";
}

std::string Diagnostic::toString() const {
  return "Diagnostic(" + platform::enumToString(severity) + " " + range.toString() + " " + code.value_or("") + " " +
         message + ")";
}

}  // namespace tarvik
