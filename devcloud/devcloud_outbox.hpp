#pragma once

#include <string>

namespace tarvik::devcloud {

/// Writes one plain-text UTF-8 message to `directory` (made when missing) in place of
/// mailing it: a new file readable by this user only, named so that later messages sort
/// after earlier ones. `to` and `subject` must hold no line breaks. Throws
/// `std::runtime_error` when the message cannot be written.
void writeOutboxMessage(const std::string& directory, const std::string& to, const std::string& subject,
                        const std::string& body);

}  // namespace tarvik::devcloud
