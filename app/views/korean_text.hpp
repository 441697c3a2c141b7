#pragma once

#include <string_view>

namespace tarvik::views {

/// The object particle to write after `word`: "을" when the word ends in a Hangul syllable
/// with a final consonant, "를" otherwise (other scripts, an open syllable, or no word).
/// The whole particle of a sentence such as "앱을 닫아요" / "프로젝트를 닫아요".
std::string_view objectParticle(std::string_view word);

}  // namespace tarvik::views
