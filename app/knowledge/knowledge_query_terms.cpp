#include "app/knowledge/knowledge_query_terms.hpp"

#include "app/knowledge/knowledge_text.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace tarvik::KnowledgeQueryTerms {

namespace {

constexpr std::array<std::string_view, 100> kEndingTable{
    "에서부터", "으로부터", "로부터", "에게서", "한테서", "이라고", "이라는", "에서는", "에서도", "에서의",
    "으로는",   "으로도",   "으로의", "에게는", "까지도", "이든지", "라고",   "라는",   "든지",   "로는",
    "로도",     "로의",     "에는",   "에도",   "에의",   "와는",   "과는",   "이랑",   "처럼",   "보다",
    "부터",     "까지",     "마저",   "조차",   "밖에",   "이나",   "에서",   "에게",   "한테",   "께서",
    "으로",     "이며",     "이고",   "이다",   "은",     "는",     "이",     "가",     "을",     "를",
    "의",       "에",       "로",     "와",     "과",     "도",     "만",     "나",     "랑",     "께",
    "요",       "하나요",   "했나요", "되나요", "인가요", "일까요", "할까요", "있나요", "없나요", "합니까",
    "입니까",   "됩니까",   "하려면", "되려면", "하는지", "되는지", "했어요", "인지",   "해야",   "하는",
    "되는",     "하면",     "되면",   "해요",   "돼요",   "한다",   "된다",   "했다",   "하기",   "하게",
    "해서",     "했어",     "할까",   "하지",   "하니",   "하냐",   "되니",   "될까",   "해",     "돼"};

constexpr std::array<std::string_view, 167> kStopWords{
    "how", "what", "why", "when", "where", "which", "who", "whom", "whose", "does", "did", "is", "are", "was",
    "were", "be", "been", "being", "can", "could", "should", "would", "will", "shall", "may", "might", "must",
    "has", "have", "had", "the", "and", "but", "not", "for", "from", "with", "without", "into", "onto", "off",
    "that", "this", "these", "those", "there", "here", "its", "their", "them", "they", "about", "any", "all",
    "some", "work", "works", "working", "무엇", "무엇인가요", "무엇이", "무엇을", "뭐", "뭐야", "뭔가요", "뭔지",
    "무슨", "어떤", "어떻게", "어떡해", "왜", "언제", "어디", "어디서", "어디에", "누가", "누구", "얼마나", "몇",
    "이거", "그거", "저거", "이것", "그것", "저것", "여기", "거기", "대해", "대해서", "대한", "관련", "관련된",
    "관해", "관한", "있는", "있나요", "있어", "있어요", "없는", "하는", "되는", "해줘", "알려줘", "알려", "주세요",
    "줘", "좀", "그리고", "또는", "및", "등", "수", "것", "때", "중", "더", "안", "잘", "혹시", "우리", "지금",
    "현재", "돼", "되", "돼요", "되요", "되나", "되나요", "해", "해요", "했어", "할까", "하나", "하나요", "인가",
    "인가요", "일까", "있니", "하니", "뭘", "뭔데", "어때", "알려주세요", "만들어", "만들어줘", "고쳐", "고쳐줘",
    "바꿔", "바꿔줘", "넣어", "넣어줘", "해주세요", "부탁해", "부탁합니다", "은", "는", "이", "가", "을", "를",
    "의", "에", "로", "와", "과", "도", "만"};

const std::vector<std::string_view>& endings() {
  static const std::vector<std::string_view> sorted = [] {
    std::vector<std::string_view> list(kEndingTable.begin(), kEndingTable.end());
    std::stable_sort(list.begin(), list.end(), [](std::string_view a, std::string_view b) {
      return KnowledgeText::length(a) > KnowledgeText::length(b);
    });
    return list;
  }();
  return sorted;
}

const std::unordered_set<std::string_view>& stopWords() {
  static const std::unordered_set<std::string_view> set(kStopWords.begin(), kStopWords.end());
  return set;
}

bool isShortLatin(std::string_view word) {
  if (word.empty() || word.size() > 2) return false;
  return std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

bool endsInHangulSyllable(std::string_view term) {
  if (term.empty()) return false;
  std::size_t start = term.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(term[start]) & 0xC0) == 0x80) --start;
  std::size_t pos = start;
  const char32_t last = KnowledgeText::next(term, pos);
  return last >= 0xAC00 && last <= 0xD7A3;
}

}  // namespace

std::vector<std::string> split(std::string_view question) {
  const std::string lower = KnowledgeText::toLower(question);
  std::vector<std::string> all;
  for (const auto word : KnowledgeText::words(lower)) {
    if (isShortLatin(word)) continue;
    if (std::find(all.begin(), all.end(), word) != all.end()) continue;
    all.emplace_back(word);
  }
  std::vector<std::string> kept;
  for (const auto& term : all) {
    if (!stopWords().contains(term)) kept.push_back(term);
  }
  return kept.empty() ? all : kept;
}

std::vector<std::string> variants(std::string_view term) {
  std::vector<std::string> out;
  if (endsInHangulSyllable(term)) {
    const std::size_t length = KnowledgeText::length(term);
    for (const auto ending : endings()) {
      const std::size_t endingLength = KnowledgeText::length(ending);
      if (endingLength > length || length - endingLength < 2) continue;
      if (!term.ends_with(ending)) continue;
      std::string stem(term.substr(0, term.size() - ending.size()));
      if (std::find(out.begin(), out.end(), stem) == out.end()) out.push_back(std::move(stem));
    }
  }
  out.emplace_back(term);
  return out;
}

}  // namespace tarvik::KnowledgeQueryTerms
