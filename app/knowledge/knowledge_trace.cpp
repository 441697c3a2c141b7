#include "app/knowledge/knowledge_trace.hpp"

#include "platform/base/errors.hpp"

#include <nlohmann/json.hpp>

#include <limits>

namespace tarvik {

namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void traceFail(std::string_view record, std::string_view key, std::string_view problem) {
  throw platform::FormatError(std::string(record) + ": \"" + std::string(key) + "\" is " + std::string(problem));
}

/// The member, or null when absent. Throws when `json` is not an object.
const Json& traceMember(const Json& json, std::string_view record, std::string_view key) {
  static const Json kNull;
  if (!json.is_object()) throw platform::FormatError(std::string(record) + " is not a JSON object");
  const auto it = json.find(key);
  return it == json.end() ? kNull : *it;
}

std::optional<std::string> traceOptionalText(const Json& json, std::string_view record, std::string_view key) {
  const auto& value = traceMember(json, record, key);
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) traceFail(record, key, "not text");
  return value.get<std::string>();
}

std::string traceRequiredText(const Json& json, std::string_view record, std::string_view key) {
  auto value = traceOptionalText(json, record, key);
  if (!value) traceFail(record, key, "missing");
  return std::move(*value);
}

std::optional<int> traceOptionalInteger(const Json& json, std::string_view record, std::string_view key) {
  const auto& value = traceMember(json, record, key);
  if (value.is_null()) return std::nullopt;
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) traceFail(record, key, "out of range");
    return static_cast<int>(n);
  }
  if (!value.is_number_integer()) traceFail(record, key, "not an integer");
  const auto n = value.get<std::int64_t>();
  if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
    traceFail(record, key, "out of range");
  }
  return static_cast<int>(n);
}

int traceRequiredInteger(const Json& json, std::string_view record, std::string_view key) {
  const auto value = traceOptionalInteger(json, record, key);
  if (!value) traceFail(record, key, "missing");
  return *value;
}

std::vector<std::string> traceTextList(const Json& json, std::string_view record, std::string_view key) {
  const auto& value = traceMember(json, record, key);
  std::vector<std::string> out;
  if (value.is_null()) return out;
  if (!value.is_array()) traceFail(record, key, "not an array");
  out.reserve(value.size());
  for (const auto& element : value) {
    if (!element.is_string()) traceFail(record, key, "not a list of texts");
    out.push_back(element.get<std::string>());
  }
  return out;
}

template <class Record>
std::vector<Record> traceRecordList(const Json& json, std::string_view key) {
  const auto& value = traceMember(json, "KnowledgeTrace", key);
  std::vector<Record> out;
  if (value.is_null()) return out;
  if (!value.is_array()) traceFail("KnowledgeTrace", key, "not an array");
  out.reserve(value.size());
  for (const auto& element : value) {
    if (!element.is_object()) traceFail("KnowledgeTrace", key, "not a list of objects");
    out.push_back(Record::fromJson(element));
  }
  return out;
}

template <platform::NamedEnum E>
E traceName(std::string_view record, std::string_view key, const std::string& name) {
  const auto value = platform::enumFromName<E>(name);
  if (!value) traceFail(record, key, "not a " + std::string(platform::EnumNames<E>::type) + " name: " + name);
  return *value;
}

template <class T>
Json traceListJson(const std::vector<T>& values) {
  auto out = Json::array();
  for (const auto& value : values) {
    if constexpr (std::is_same_v<T, std::string>) {
      out.push_back(value);
    } else {
      out.push_back(value.toJson());
    }
  }
  return out;
}

}  // namespace

Json KnowledgeTraceNode::toJson() const {
  Json json = Json::object();
  json["id"] = id;
  json["label"] = label;
  json["kind"] = std::string(platform::enumValueName(kind));
  json["distance"] = distance;
  if (sourceFile) json["sourceFile"] = *sourceFile;
  if (line) json["line"] = *line;
  if (score > 0) json["score"] = score;
  if (parent) json["parent"] = *parent;
  return json;
}

KnowledgeTraceNode KnowledgeTraceNode::fromJson(const Json& json) {
  constexpr std::string_view record = "KnowledgeTraceNode";
  KnowledgeTraceNode node;
  node.id = traceRequiredText(json, record, "id");
  node.label = traceRequiredText(json, record, "label");
  node.kind = traceName<KnowledgeNodeKind>(record, "kind", traceRequiredText(json, record, "kind"));
  node.distance = traceRequiredInteger(json, record, "distance");
  node.sourceFile = traceOptionalText(json, record, "sourceFile");
  node.line = traceOptionalInteger(json, record, "line");
  const auto& score = traceMember(json, record, "score");
  if (!score.is_null()) {
    if (!score.is_number()) traceFail(record, "score", "not a number");
    node.score = score.get<double>();
  }
  node.parent = traceOptionalText(json, record, "parent");
  return node;
}

Json KnowledgeHop::toJson() const {
  Json json = Json::object();
  json["source"] = source;
  json["target"] = target;
  json["relation"] = relation;
  json["depth"] = depth;
  if (confidence != KnowledgeConfidence::extracted) json["confidence"] = std::string(platform::enumValueName(confidence));
  if (reached) json["reached"] = *reached;
  return json;
}

KnowledgeHop KnowledgeHop::fromJson(const Json& json) {
  constexpr std::string_view record = "KnowledgeHop";
  KnowledgeHop hop;
  hop.source = traceRequiredText(json, record, "source");
  hop.target = traceRequiredText(json, record, "target");
  hop.relation = traceRequiredText(json, record, "relation");
  hop.depth = traceRequiredInteger(json, record, "depth");
  const auto confidence = traceOptionalText(json, record, "confidence");
  if (confidence) hop.confidence = traceName<KnowledgeConfidence>(record, "confidence", *confidence);
  hop.reached = traceOptionalText(json, record, "reached");
  return hop;
}

std::string KnowledgeEvidence::location() const {
  if (line && endLine && *line < *endLine) {
    return sourceFile + ":" + std::to_string(*line) + "-" + std::to_string(*endLine);
  }
  if (line) return sourceFile + ":" + std::to_string(*line);
  return sourceFile;
}

Json KnowledgeEvidence::toJson() const {
  Json json = Json::object();
  json["rank"] = rank;
  json["nodeId"] = nodeId;
  json["label"] = label;
  json["kind"] = std::string(platform::enumValueName(kind));
  json["sourceFile"] = sourceFile;
  if (line) json["line"] = *line;
  if (endLine) json["endLine"] = *endLine;
  if (!excerpt.empty()) json["excerpt"] = excerpt;
  if (truncated) json["truncated"] = true;
  if (!terms.empty()) json["terms"] = traceListJson(terms);
  if (!via.empty()) json["via"] = traceListJson(via);
  return json;
}

KnowledgeEvidence KnowledgeEvidence::fromJson(const Json& json) {
  constexpr std::string_view record = "KnowledgeEvidence";
  KnowledgeEvidence item;
  item.rank = traceRequiredInteger(json, record, "rank");
  item.nodeId = traceRequiredText(json, record, "nodeId");
  item.label = traceRequiredText(json, record, "label");
  item.kind = traceName<KnowledgeNodeKind>(record, "kind", traceRequiredText(json, record, "kind"));
  item.sourceFile = traceRequiredText(json, record, "sourceFile");
  item.line = traceOptionalInteger(json, record, "line");
  item.endLine = traceOptionalInteger(json, record, "endLine");
  item.excerpt = traceOptionalText(json, record, "excerpt").value_or("");
  const auto& truncated = traceMember(json, record, "truncated");
  if (!truncated.is_null()) {
    if (!truncated.is_boolean()) traceFail(record, "truncated", "not a boolean");
    item.truncated = truncated.get<bool>();
  }
  item.terms = traceTextList(json, record, "terms");
  item.via = traceTextList(json, record, "via");
  return item;
}

const KnowledgeEvidence* KnowledgeTrace::evidenceFor(std::string_view nodeId) const {
  for (const auto& item : evidence) {
    if (item.nodeId == nodeId) return &item;
  }
  return nullptr;
}

Json KnowledgeTrace::toJson() const {
  Json json = Json::object();
  json["version"] = 1;
  json["question"] = question;
  json["terms"] = traceListJson(terms);
  json["missing"] = traceListJson(missing);
  json["traversal"] = std::string(platform::enumValueName(traversal));
  json["depth"] = depth;
  json["seeds"] = traceListJson(seeds);
  json["nodes"] = traceListJson(nodes);
  json["hops"] = traceListJson(hops);
  json["evidence"] = traceListJson(evidence);
  json["visited"] = visited;
  json["graphSize"] = graphSize;
  return json;
}

KnowledgeTrace KnowledgeTrace::fromJson(const Json& json) {
  constexpr std::string_view record = "KnowledgeTrace";
  KnowledgeTrace trace;
  trace.question = traceRequiredText(json, record, "question");
  trace.terms = traceTextList(json, record, "terms");
  trace.missing = traceTextList(json, record, "missing");
  trace.seeds = traceTextList(json, record, "seeds");
  const auto traversal = traceOptionalText(json, record, "traversal");
  if (traversal) trace.traversal = traceName<KnowledgeTraversal>(record, "traversal", *traversal);
  trace.depth = traceOptionalInteger(json, record, "depth").value_or(2);
  trace.nodes = traceRecordList<KnowledgeTraceNode>(json, "nodes");
  trace.hops = traceRecordList<KnowledgeHop>(json, "hops");
  trace.evidence = traceRecordList<KnowledgeEvidence>(json, "evidence");
  trace.visited = traceOptionalInteger(json, record, "visited").value_or(0);
  trace.graphSize = traceOptionalInteger(json, record, "graphSize").value_or(0);
  return trace;
}

}  // namespace tarvik
