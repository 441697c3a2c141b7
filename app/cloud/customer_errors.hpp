#pragma once

#include "platform/net/http_errors.hpp"

#include <optional>
#include <stdexcept>
#include <string>

namespace tarvik {

/// A reply of the cloud API with a status that no more specific error covers; also 401
/// after a refused or impossible token refresh and 408 for an expired sign-in.
class CustomerApiException : public std::runtime_error {
 public:
  explicit CustomerApiException(int status);
  int status() const { return status_; }

 private:
  int status_;
};

/// A build that failed on the server, or an AI usage limit.
class CustomerBuildFailed : public std::runtime_error {
 public:
  explicit CustomerBuildFailed(std::optional<std::string> code);
  const std::optional<std::string>& code() const { return code_; }

 private:
  std::optional<std::string> code_;
};

/// A refusal of the IDE-AI endpoint ("IDE_AI_UNAVAILABLE", "IDE_AI_CANCELLED" or a server
/// code).
class CustomerIdeAiException : public std::runtime_error {
 public:
  explicit CustomerIdeAiException(std::string code);
  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

/// A refusal of the full-stack remote endpoint.
class CustomerRemoteException : public std::runtime_error {
 public:
  explicit CustomerRemoteException(std::string code);
  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

/// A knowledge-document error of the server (codes beginning with "knowledge_").
class CustomerKnowledgeException : public std::runtime_error {
 public:
  explicit CustomerKnowledgeException(std::string code);
  const std::string& code() const { return code_; }
  /// The Korean sentence shown for the code.
  std::string message() const;

 private:
  std::string code_;
};

/// The free AI token allowance is used up.
class CustomerAiTokenLimit : public std::runtime_error {
 public:
  CustomerAiTokenLimit();
};

/// No cloud service is configured, or it reports that the builder is unavailable.
class CustomerServiceUnavailable : public std::runtime_error {
 public:
  CustomerServiceUnavailable();
};

/// An authenticated call refused locally while the account still has to be re-verified
/// online. A kind of transport failure, so that callers treat it as being offline.
class CustomerOfflineException : public platform::HttpClientError {
 public:
  CustomerOfflineException();
};

/// A build that was cancelled or overtaken.
class CustomerBuildCancelled : public std::runtime_error {
 public:
  CustomerBuildCancelled();
};

}  // namespace tarvik
