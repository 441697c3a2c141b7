#pragma once

#include "platform/async/awaitable.hpp"

#include <string>

namespace tarvik {

class ProcessLauncher;

/// Whether `uri` is an address the customer screens may hand to the desktop: "https",
/// "mailto", or "http" to a loopback host (the local sign-in page), with no blanks or
/// control characters that could make the opener read it as more than one argument.
bool isOpenableCustomerUrl(const std::string& uri);

/// Opens `uri` in the user's default application with `xdg-open`, started through
/// `launcher` with the address as its only argument (never through a shell). True when
/// the opener exits 0; false for an address `isOpenableCustomerUrl` refuses, without
/// starting anything, and for any other exit. A launcher that cannot start the opener
/// throws to the caller.
awaitable<bool> openCustomerUrl(ProcessLauncher& launcher, std::string uri);

}  // namespace tarvik
