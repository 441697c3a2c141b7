#include "app/knowledge/publication/knowledge_publication.hpp"

#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <regex>
#include <set>
#include <string_view>

namespace tarvik {

namespace {

using Json = nlohmann::ordered_json;
using platform::FormatError;

/// Decodes one code point at `i` (advancing it); malformed bytes read as themselves.
char32_t publicationCodePoint(std::string_view text, std::size_t& i) {
  const auto byte = static_cast<unsigned char>(text[i]);
  const int length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xe ? 3 : (byte >> 3) == 0x1e ? 4 : 1;
  if (length == 1 || i + length > text.size()) {
    ++i;
    return byte;
  }
  char32_t value = byte & (0x7f >> length);
  for (int k = 1; k < length; ++k) value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
  i += length;
  return value;
}

bool isPublicationSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000 || c == 0xfeff;
}

/// Nothing but white space (or nothing at all).
bool isBlankPublicationText(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (!isPublicationSpace(publicationCodePoint(text, i))) return false;
  }
  return true;
}

bool isPublicationHex48(const std::string& text) {
  return text.size() == 48 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isPublicationProjectId(const std::string& text) {
  return text.size() >= 16 && text.size() <= 96 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
         });
}

bool isPublicationRequestId(const std::string& id) {
  if (id.empty() || id.front() == '/') return false;
  if (id.find('\\') != std::string::npos || id.find(':') != std::string::npos) return false;
  if (std::any_of(id.begin(), id.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) return false;
  std::size_t start = 0;
  while (true) {
    const auto end = id.find('/', start);
    const auto segment = std::string_view(id).substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (segment.empty() || segment == "..") return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (id.size() < 3) return false;
  std::string tail = id.substr(id.size() - 3);
  std::transform(tail.begin(), tail.end(), tail.begin(), [](char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return tail == ".md";
}

bool isPublicationDocumentText(const std::string& text) {
  return !isBlankPublicationText(text) && text.find('\0') == std::string::npos;
}

/// A JSON integer (never a number with a fraction part, not even 3.0).
std::optional<std::int64_t> publicationInteger(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(INT64_MAX)) return std::nullopt;
  return it->get<std::int64_t>();
}

const Json* publicationMember(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

}  // namespace

Json KnowledgePublicationDocument::toRequest() const {
  if (!id || !isPublicationRequestId(*id) || !isPublicationDocumentText(title) || !isPublicationDocumentText(content)) {
    throw FormatError("Invalid publication document");
  }
  return Json{{"id", *id}, {"title", title}, {"content", content}};
}

KnowledgePublicationSnapshot KnowledgePublicationSnapshot::fromJson(const Json& value, bool draft) {
  if (!value.is_object()) throw FormatError("Invalid publication snapshot");
  const auto name = value.find("projectName");
  const auto documents = value.find("documents");
  const auto redactions = publicationInteger(value, "redactions");
  if (name == value.end() || !name->is_string() || isBlankPublicationText(name->get_ref<const std::string&>()) ||
      documents == value.end() || !documents->is_array() || !redactions || *redactions < 0) {
    throw FormatError("Invalid publication snapshot");
  }
  KnowledgePublicationSnapshot snapshot{.projectName = name->get<std::string>(), .redactions = *redactions};
  std::set<std::string> seen;
  for (const auto& element : *documents) {
    if (!element.is_object()) throw FormatError("Invalid publication document");
    const auto title = element.find("title");
    const auto content = element.find("content");
    if (title == element.end() || !title->is_string() || isBlankPublicationText(title->get_ref<const std::string&>()) ||
        content == element.end() || !content->is_string() || isBlankPublicationText(content->get_ref<const std::string&>())) {
      throw FormatError("Invalid publication document");
    }
    KnowledgePublicationDocument document{.title = title->get<std::string>(), .content = content->get<std::string>()};
    if (draft) {
      const auto id = element.find("id");
      if (id == element.end() || !id->is_string() || !seen.insert(id->get<std::string>()).second) {
        throw FormatError("Invalid publication document");
      }
      document.id = id->get<std::string>();
      document.toRequest();
    }
    snapshot.documents.push_back(std::move(document));
  }
  if (snapshot.documents.empty() || snapshot.documents.size() > kMaxDocuments) {
    throw FormatError("Invalid publication document count");
  }
  return snapshot;
}

bool KnowledgePublicationSnapshot::sameContent(const KnowledgePublicationSnapshot& other) const {
  if (projectName != other.projectName || redactions != other.redactions ||
      documents.size() != other.documents.size()) {
    return false;
  }
  for (std::size_t i = 0; i < documents.size(); ++i) {
    if (documents[i].title != other.documents[i].title || documents[i].content != other.documents[i].content) {
      return false;
    }
  }
  return true;
}

bool isKnowledgePublicUrl(const std::string& uri) {
  const auto parsed = boost::urls::parse_uri(uri);
  if (!parsed) return false;
  const auto& url = *parsed;
  if (url.has_userinfo() || url.has_query() || url.has_fragment()) return false;
  const std::string host = url.host();
  if (host.empty()) return false;
  const std::string scheme = url.scheme();
  if (scheme != "https" && !(scheme == "http" && (host == "localhost" || host == "127.0.0.1"))) return false;
  const std::string path(url.encoded_path());
  static const std::regex kPath("^/desktop/knowledge/[a-f0-9]{48}$");
  return std::regex_match(path, kPath);
}

KnowledgePublicationState KnowledgePublicationState::fromJson(const Json& object) {
  if (!object.is_object()) throw FormatError("Invalid publication identity");
  const auto text = [&](const char* key) -> std::optional<std::string> {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  const auto userId = text("userId");
  const auto workspaceId = text("workspaceId");
  const auto projectId = text("projectId");
  const auto version = publicationInteger(object, "version");
  if (!userId || userId->empty() || !workspaceId || !isPublicationHex48(*workspaceId) || !projectId ||
      !isPublicationProjectId(*projectId) || !version || *version < 0) {
    throw FormatError("Invalid publication identity");
  }
  KnowledgePublicationState state{.userId = *userId, .workspaceId = *workspaceId, .projectId = *projectId,
                                  .version = *version};

  if (const auto* url = publicationMember(object, "publicUrl")) {
    if (!url->is_string()) throw FormatError("Invalid publication URL");
    if (!isKnowledgePublicUrl(url->get<std::string>())) throw FormatError("Invalid public publication URL");
    state.publicUrl = url->get<std::string>();
  }
  if (const auto* published = publicationMember(object, "published")) {
    state.published = KnowledgePublicationSnapshot::fromJson(*published, false);
  }
  if (state.publicUrl.has_value() != state.published.has_value()) throw FormatError("Incomplete publication");
  if (const auto* draft = publicationMember(object, "draft")) state.draft = KnowledgePublicationSnapshot::fromJson(*draft, true);

  const auto* draftKey = publicationMember(object, "draftKey");
  const auto* expiresMember = publicationMember(object, "draftExpiresAt");
  std::optional<DateTime> expires;
  if (expiresMember && expiresMember->is_string()) {
    try {
      expires = parseIsoDateTime(expiresMember->get<std::string>()).toUtc();
    } catch (const FormatError&) {
      platform::ignoreFailure("tarvik.knowledge", "an unreadable expiry counts as none");
    }
  }
  if (state.draft) {
    if (!draftKey || !draftKey->is_string() || !isPublicationHex48(draftKey->get<std::string>()) || !expires) {
      throw FormatError("Invalid publication review");
    }
    state.draftKey = draftKey->get<std::string>();
    state.draftExpiresAt = expires;
  } else if (draftKey || expiresMember) {
    throw FormatError("Invalid publication review");
  }

  if (const auto updated = object.find("updatedAt"); updated != object.end() && updated->is_string()) {
    parseIsoDateTime(updated->get<std::string>());
  }
  return state;
}

}  // namespace tarvik
