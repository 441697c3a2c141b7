#include "app/cloud/customer_errors.hpp"

#include "app/customer/records/customer_knowledge.hpp"

#include <utility>

namespace tarvik {

CustomerApiException::CustomerApiException(int status)
    : std::runtime_error("Customer API request failed (" + std::to_string(status) + ")"), status_(status) {}

CustomerBuildFailed::CustomerBuildFailed(std::optional<std::string> code)
    : std::runtime_error("Customer build failed (" + code.value_or("unknown") + ")"), code_(std::move(code)) {}

CustomerIdeAiException::CustomerIdeAiException(std::string code)
    : std::runtime_error("Customer IDE AI request refused (" + code + ")"), code_(std::move(code)) {}

CustomerRemoteException::CustomerRemoteException(std::string code)
    : std::runtime_error("Customer remote request refused (" + code + ")"), code_(std::move(code)) {}

CustomerKnowledgeException::CustomerKnowledgeException(std::string code)
    : std::runtime_error("Customer knowledge request refused (" + code + ")"), code_(std::move(code)) {}

std::string CustomerKnowledgeException::message() const { return customerKnowledgeMessage(code_); }

CustomerAiTokenLimit::CustomerAiTokenLimit() : std::runtime_error("CustomerAiTokenLimit") {}

CustomerServiceUnavailable::CustomerServiceUnavailable()
    : std::runtime_error("서비스에 연결할 수 없어요. 잠시 후 다시 시도해 주세요.") {}

CustomerOfflineException::CustomerOfflineException()
    : platform::HttpClientError("온라인에서 계정 권한을 다시 확인해 주세요.") {}

CustomerBuildCancelled::CustomerBuildCancelled() : std::runtime_error("CustomerBuildCancelled") {}

}  // namespace tarvik
