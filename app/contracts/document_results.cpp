#include "app/contracts/document_results.hpp"

#include "platform/base/overloaded.hpp"

namespace tarvik {

using platform::enumValueName;
using platform::Overloaded;

std::string toString(const DocumentReadResult& result) {
  return std::visit(Overloaded{
                        [](const DocumentRead& r) { return "DocumentRead(" + r.diskHash + ")"; },
                        [](const DocumentImageRead& r) { return "DocumentImageRead(" + r.absolutePath + ")"; },
                        [](const DocumentReadFailed& r) {
                          return "DocumentReadFailed(" + std::string(enumValueName(r.refusal)) + ": " + r.message + ")";
                        },
                    },
                    result);
}

std::string toString(const HumanWriteResult& result) {
  return std::visit(Overloaded{
                        [](const HumanWriteApplied& r) { return "HumanWriteApplied(" + r.diskHash + ")"; },
                        [](const HumanWriteFailed& r) {
                          return "HumanWriteFailed(" + std::string(enumValueName(r.refusal)) + ": " + r.message + ")";
                        },
                    },
                    result);
}

}  // namespace tarvik
