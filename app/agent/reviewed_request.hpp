#pragma once

#include "app/contracts/agent_request.hpp"

#include <memory>

namespace tarvik {

/// An agent's file-edit request handed to the apply use case together with the operation
/// that was reviewed. It keeps no settled state of its own: id, settled flag, completion
/// and failure are the wrapped request's, so the agent's request is settled once, through
/// whichever side settles first.
class ReviewedFileEditRequest final : public FileEditRequested {
 public:
  ReviewedFileEditRequest(std::shared_ptr<FileEditRequested> wrapped, FileEditOperation reviewed)
      : FileEditRequested(wrapped->requestId(), std::move(reviewed)), wrapped_(std::move(wrapped)) {}

  const std::string& requestId() const override { return wrapped_->requestId(); }
  bool isSettled() const override { return wrapped_->isSettled(); }
  void complete(FileEditResult result) override { wrapped_->complete(std::move(result)); }
  void fail(const AgentRequestError& error) override { wrapped_->fail(error); }

 private:
  std::shared_ptr<FileEditRequested> wrapped_;
};

}  // namespace tarvik
