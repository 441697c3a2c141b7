#include "app/contracts/apply_file_edit_use_case.hpp"
#include "platform/base/ignore_failure.hpp"

#include <exception>
#include <optional>

namespace tarvik {

awaitable<FileEditResult> ApplyFileEditUseCase::call(std::shared_ptr<FileEditRequested> request,
                                                     FileEditContext context) {
  const FileEditOperation operation = request->operation();
  std::vector<std::string> paths = leasedPathsOf(operation);
  std::function<awaitable<FileEditResult>()> action = [this, &operation, &context] {
    return gate_.apply(operation, context);
  };

  std::optional<FileEditResult> result;
  std::exception_ptr error;
  try {
    result.emplace(co_await leases_.withLeases<FileEditResult>(std::move(paths), context, std::move(action)));
  } catch (...) {
    error = std::current_exception();
  }

  if (error) {
    try {
      const FileEditFailedError failure(operation, error);
      request->fail(failure);
    } catch (...) {
      platform::ignoreFailure("tarvik.contracts", "a settling that fails must not replace the edit's own error");
    }
    std::rethrow_exception(error);
  }
  try {
    request->complete(*result);
  } catch (...) {
    platform::ignoreFailure("tarvik.contracts", "a settling that fails must not replace the result");
  }
  co_return std::move(*result);
}

}  // namespace tarvik
