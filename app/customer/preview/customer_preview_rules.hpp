#pragma once

#include <string_view>

namespace tarvik {

/// Whether an app's preview address may be opened in the embedded browser: https, or http
/// on a loopback host, with a host and without user information. Anything else comes from
/// a server that should not decide what the browser loads.
bool customerPreviewAddressAllowed(std::string_view address);

/// The reload number of a preview: the same for the same revision id in every run, so a
/// new revision, and only that, reloads the page.
int customerPreviewReloadToken(std::string_view revisionId);

}  // namespace tarvik
