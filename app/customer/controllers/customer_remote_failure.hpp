#pragma once

#include "app/customer/records/customer_remote_copy.hpp"

#include <exception>

namespace tarvik::CustomerRemoteCopy {

/// The notice for a failed full-stack request: the refusal's own notice for a refusal code,
/// then sign-in, too-many-requests and connection notices by the kind of failure, else the
/// generic one. The user's input is kept in every case.
CustomerRemoteNotice failure(const std::exception_ptr& error);

}  // namespace tarvik::CustomerRemoteCopy
