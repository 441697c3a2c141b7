#pragma once

#include <exception>
#include <string_view>

namespace tarvik {

/// `text` without leading and trailing blanks.
std::string_view trimBlanks(std::string_view text);

/// An address of the form "local@domain.tld": one "@", no blanks, and a dot inside the
/// part after the "@".
bool isPlausibleEmailAddress(std::string_view address);

/// A failure worth retrying: a time-out, a connection or client failure, or a reply of
/// status 408, 429 or 500 and above. Every other failure is final.
bool isTransientCloudFailure(const std::exception_ptr& failure);

}  // namespace tarvik
