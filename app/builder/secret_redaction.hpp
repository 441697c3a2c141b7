#pragma once

#include <string>
#include <string_view>

namespace tarvik {

/// Masks credentials in free text with "***": user information in URLs, GitHub tokens, AI
/// provider keys, Google API keys, AWS access key ids, bearer credentials and the values
/// of secret-named assignments (quoted values keep their quotes).
std::string redactSecrets(std::string_view text);

/// True when `text` holds a credential of a known fixed-prefix form (AI provider, payment
/// provider, GitHub, Slack, Google and AWS keys), a PEM private-key block or a URL with
/// user information. Such text never goes to the cloud AI.
bool holdsCredential(std::string_view text);

/// True for files that hold secrets by their kind: ".env" and ".env.*", private keys and
/// keystores, "key.properties", ".npmrc" and ".netrc". Compared by the last segment of a
/// "/"-separated path.
bool isSecretBearingPath(std::string_view path);

/// The refusal a read of such a file, or of a file whose text holds a credential, gets.
inline constexpr std::string_view kSecretFileRefusal = "비밀 값이 든 파일은 AI 에 보내지 않습니다.";

}  // namespace tarvik
