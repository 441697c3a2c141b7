#include "app/contracts/file_edit_operation.hpp"

#include "platform/base/overloaded.hpp"

namespace tarvik {

using platform::Overloaded;

const std::string& primaryPathOf(const FileEditOperation& operation) {
  return std::visit(Overloaded{
                        [](const WriteFileOperation& o) -> const std::string& { return o.path; },
                        [](const DeleteFileOperation& o) -> const std::string& { return o.path; },
                        [](const RenameFileOperation& o) -> const std::string& { return o.fromPath; },
                    },
                    operation);
}

std::vector<std::string> leasedPathsOf(const FileEditOperation& operation) {
  if (const auto* rename = std::get_if<RenameFileOperation>(&operation)) return {rename->fromPath, rename->toPath};
  return {primaryPathOf(operation)};
}

std::string toString(const FileEditOperation& operation) {
  return std::visit(Overloaded{
                        [](const WriteFileOperation& o) {
                          return "WriteFileOperation(" + o.path + ", " + std::to_string(o.bytes.size()) + " bytes)";
                        },
                        [](const DeleteFileOperation& o) { return "DeleteFileOperation(" + o.path + ")"; },
                        [](const RenameFileOperation& o) {
                          return "RenameFileOperation(" + o.fromPath + " → " + o.toPath + ")";
                        },
                    },
                    operation);
}

}  // namespace tarvik
