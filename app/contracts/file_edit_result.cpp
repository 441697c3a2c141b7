#include "app/contracts/file_edit_result.hpp"

#include "platform/base/overloaded.hpp"

namespace tarvik {

using platform::enumValueName;
using platform::Overloaded;

std::string toString(const FileEditResult& result) {
  return std::visit(Overloaded{
                        [](const FileEditApplied& r) {
                          return "FileEditApplied(" + std::to_string(r.edits.size()) + "건)";
                        },
                        [](const FileEditHeldForApproval& r) {
                          std::string out = "FileEditHeldForApproval(";
                          for (std::size_t i = 0; i < r.paths.size(); ++i) {
                            if (i > 0) out += ", ";
                            out += r.paths[i];
                          }
                          return out + ")";
                        },
                        [](const FileEditRejected& r) {
                          return "FileEditRejected(" + std::string(enumValueName(r.rejection)) + " @ " + r.path +
                                 ": " + r.message + ")";
                        },
                        [](const FileEditConflict& r) {
                          return "FileEditConflict(" + std::string(enumValueName(r.kind)) + " @ " + r.path + ": " +
                                 r.message + ")";
                        },
                    },
                    result);
}

}  // namespace tarvik
