#pragma once

#include <exception>
#include <string>

namespace tarvik {

/// What the updater was doing when it failed; it words the failures nobody named.
enum class UpdateOperation { check, download, install, openFreshInstall, recovery, configuration };

/// The Korean sentence the update dialog shows for a failure: what happened and what the
/// user can do. The updater's errors carry fixed English sentences for the diagnostics
/// and the problem report; none of them, nor a channel's or a library's text, reaches the
/// screen.
std::string updateFailureText(UpdateOperation operation, const std::exception_ptr& error);

}  // namespace tarvik
