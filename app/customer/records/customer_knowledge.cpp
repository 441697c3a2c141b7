#include "app/customer/records/customer_knowledge.hpp"

#include "app/customer/records/customer_record_fields.hpp"
#include "platform/base/errors.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <set>

namespace tarvik {

namespace {

using platform::FormatError;

constexpr std::array<std::string_view, 4> kKnowledgeDocumentIds{"overview", "usage", "rules", "staff"};

constexpr std::string_view kInvalidResponse = "Invalid knowledge response";
constexpr std::string_view kInvalidDocument = "Invalid knowledge document";

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

/// https anywhere, http only on the two loopback names; a host and no user information.
bool publicAddressAllowed(std::string_view address) {
  const auto parsed = boost::urls::parse_uri(address);
  if (!parsed) return false;
  const boost::urls::url_view& url = *parsed;
  if (!url.has_authority() || url.has_userinfo() || url.encoded_host().empty()) return false;
  // "http://127.0.0.1.example.com" parses as the address 127.0.0.1 and the path
  // ".example.com", where a browser goes to the named host.
  if (!url.encoded_path().empty() && url.encoded_path().front() != '/') return false;
  const std::string scheme = lowered(std::string(url.scheme()));
  if (scheme == "https") return true;
  if (scheme != "http") return false;
  const std::string host = lowered(url.host());
  return host == "localhost" || host == "127.0.0.1";
}

std::string requiredText(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) throw FormatError(std::string(kInvalidResponse));
  return it->get<std::string>();
}

}  // namespace

bool CustomerKnowledgeDocument::empty() const { return isBlankText(content); }

CustomerKnowledgeDocument CustomerKnowledgeDocument::fromJson(const Json& object) {
  const auto text = [&](const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) throw FormatError(std::string(kInvalidDocument));
    return it->get<std::string>();
  };
  const auto flag = [&](const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_boolean()) throw FormatError(std::string(kInvalidDocument));
    return it->get<bool>();
  };
  if (!object.is_object()) throw FormatError(std::string(kInvalidDocument));
  CustomerKnowledgeDocument document;
  document.id = text("id");
  if (std::find(kKnowledgeDocumentIds.begin(), kKnowledgeDocumentIds.end(), document.id) == kKnowledgeDocumentIds.end()) {
    throw FormatError(std::string(kInvalidDocument));
  }
  document.title = text("title");
  document.summary = text("summary");
  document.content = text("content");
  document.outdated = flag("outdated");
  document.published = flag("published");
  if (document.internal() && document.published) throw FormatError(std::string(kInvalidDocument));
  return document;
}

CustomerKnowledge CustomerKnowledge::fromJson(const Json& object) {
  if (!object.is_object()) throw FormatError(std::string(kInvalidResponse));
  CustomerKnowledge knowledge;
  knowledge.projectId = requiredText(object, "projectId");
  const std::string version = requiredText(object, "version");
  std::string sourceRevisionId = requiredText(object, "sourceRevisionId");
  std::string publicUrl = requiredText(object, "publicUrl");
  const std::string documents = requiredText(object, "documents");
  const auto canWrite = object.find("canWrite");
  if (canWrite == object.end()) throw FormatError(std::string(kInvalidResponse));

  const auto parsedVersion = customer_fields::parseDecimal(version);
  if (!parsedVersion) throw FormatError(std::string(kInvalidResponse));
  knowledge.version = *parsedVersion;
  if (!sourceRevisionId.empty()) knowledge.sourceRevisionId = std::move(sourceRevisionId);
  if (!publicUrl.empty()) {
    if (!boost::urls::parse_uri(publicUrl)) throw FormatError(std::string(kInvalidResponse));
    knowledge.publicUrl = std::move(publicUrl);
  }

  const Json list = Json::parse(documents, nullptr, false);
  if (list.is_discarded() || !list.is_array()) throw FormatError(std::string(kInvalidResponse));
  for (const Json& element : list) {
    if (!element.is_object()) throw FormatError(std::string(kInvalidResponse));
    knowledge.documents.push_back(CustomerKnowledgeDocument::fromJson(element));
  }

  std::set<std::string> ids;
  for (const auto& document : knowledge.documents) ids.insert(document.id);
  const bool flagText = canWrite->is_string() && (*canWrite == "true" || *canWrite == "false");
  if (knowledge.projectId.empty() || knowledge.version < 0 || !flagText || knowledge.documents.size() != 4 ||
      ids.size() != 4) {
    throw FormatError(std::string(kInvalidResponse));
  }
  if (knowledge.publicUrl && !publicAddressAllowed(*knowledge.publicUrl)) throw FormatError(std::string(kInvalidResponse));
  knowledge.canWrite = *canWrite == "true";
  return knowledge;
}

std::string customerKnowledgeMessage(std::string_view code) {
  if (code == "knowledge_project_changed") return "선택한 앱이 변경됐어요. 내용을 복사해 두고 문서를 다시 열어 주세요.";
  if (code == "knowledge_conflict") return "다른 곳에서 문서가 변경됐어요. 내용을 복사해 두고 다시 열어 주세요.";
  if (code == "knowledge_revision_changed") return "앱이 변경됐어요. 내용을 복사해 두고 새 버전을 확인해 주세요.";
  if (code == "knowledge_empty_document") return "내용이 있는 문서만 게시할 수 있어요.";
  if (code == "knowledge_invalid_document") return "요약은 160자, 본문은 40,000자까지 입력할 수 있어요.";
  return "문서를 처리하지 못했어요. 잠시 후 다시 시도해 주세요.";
}

}  // namespace tarvik
