#include "app/views/pellant/drop_records.hpp"

#include "engine/embedding/encodable_value.hpp"
#include "platform/base/errors.hpp"

#include <sstream>
#include <type_traits>

namespace tarvik::pellant {

namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

std::string orNullText(const std::optional<std::string>& text) { return text ? *text : "null"; }

std::string offsetText(engine::Offset o) {
  std::ostringstream s;
  s << o;
  return s.str();
}

std::string kindName(DropItemKind kind) {
  switch (kind) {
    case DropItemKind::file: return "file";
    case DropItemKind::directory: return "directory";
    case DropItemKind::string: return "string";
  }
  return "file";
}

template <class T>
std::string listText(const std::vector<T>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    if constexpr (std::is_same_v<T, PellantItemRef>) {
      out += items[i]->toString();
    } else {
      out += items[i].toString();
    }
  }
  return out + "]";
}

const EncodableMap* asMap(const EncodableValue& value) { return std::get_if<EncodableMap>(&value); }

const EncodableValue* member(const EncodableMap& map, const char* key) {
  const auto it = map.find(EncodableValue(key));
  if (it == map.end() || it->second.isNull()) return nullptr;
  return &it->second;
}

/// A text member: none when absent, FormatError when it is not a text.
std::optional<std::string> textOf(const EncodableMap& map, const char* key) {
  const EncodableValue* v = member(map, key);
  if (!v) return std::nullopt;
  if (const auto* s = std::get_if<std::string>(v)) return *s;
  throw platform::FormatError(std::string("\"") + key + "\" is not a text: " + engine::describe(*v));
}

std::optional<bool> flagOf(const EncodableMap& map, const char* key) {
  const EncodableValue* v = member(map, key);
  if (!v) return std::nullopt;
  if (const auto* b = std::get_if<bool>(v)) return *b;
  throw platform::FormatError(std::string("\"") + key + "\" is not a boolean: " + engine::describe(*v));
}

const EncodableList* listOf(const EncodableMap& map, const char* key) {
  const EncodableValue* v = member(map, key);
  if (!v) return nullptr;
  if (const auto* l = std::get_if<EncodableList>(v)) return l;
  throw platform::FormatError(std::string("\"") + key + "\" is not a list: " + engine::describe(*v));
}

std::optional<double> numberOf(const EncodableValue& v) {
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* i = std::get_if<std::int32_t>(&v)) return static_cast<double>(*i);
  if (const auto* l = std::get_if<std::int64_t>(&v)) return static_cast<double>(*l);
  return std::nullopt;
}

PellantItemRef stringItem(const EncodableMap& map) {
  const auto value = textOf(map, "value");
  if (!value) return nullptr;
  return std::make_shared<DropStringItem>(*value, textOf(map, "mimeType"));
}

PellantItemRef localItem(const std::string& path, std::optional<std::string> name, std::optional<std::string> mime,
                         bool promised, bool directory) {
  if (directory) {
    auto inner = PellantDirectory::fileSystem(path);
    if (!name) name = inner->name();
    return std::make_shared<DropDirectoryItem>(std::move(inner), path, std::move(name), promised);
  }
  auto inner = std::make_shared<PellantItem>(PellantItem::Fields{.path = path, .mimeType = mime, .fromPromise = promised});
  if (!name) name = inner->name();
  return std::make_shared<DropFileItem>(std::move(inner), path, std::move(name), std::move(mime), promised);
}

PellantItemRef contentFile(const std::string& uri, std::optional<std::string> name, std::optional<std::string> mime,
                           bool promised) {
  auto inner = PellantItem::fromPlatformData(
      {.path = uri, .name = name, .mimeType = mime, .backing = ContentUriBacking{uri}}, promised);
  return std::make_shared<DropFileItem>(std::move(inner), std::nullopt, std::move(name), std::move(mime), promised);
}

PellantItemRef itemOfText(const std::string& text) {
  if (text.empty()) return nullptr;
  if (isContentUri(text)) return contentFile(text, extractPathBasename(text), std::nullopt, false);
  return localItem(text, std::nullopt, std::nullopt, false, platformIsDirectorySync(text));
}

PellantItemRef itemOfMap(const EncodableMap& map) {
  const auto kind = textOf(map, "kind");
  const auto pathText = textOf(map, "path");
  const auto uriText = textOf(map, "uri");
  if (kind == "string" || (!pathText && !uriText && textOf(map, "value"))) return stringItem(map);
  const std::string path = pathText.value_or(uriText.value_or(""));
  const std::string uri = uriText.value_or(path);
  if (path.empty() && uri.empty()) return nullptr;
  const bool content = flagOf(map, "isContentUri").value_or(false) || isContentUri(uri) || isContentUri(path);
  const auto directoryFlag = flagOf(map, "isDirectory");
  const bool directory =
      directoryFlag ? *directoryFlag : (!content && !path.empty() && platformIsDirectorySync(path));
  const auto promisedFlag = flagOf(map, "isPromised");
  const bool promised = promisedFlag ? *promisedFlag : flagOf(map, "fromPromise").value_or(false);
  auto name = textOf(map, "name");
  auto mime = textOf(map, "mimeType");
  if (content) {
    if (!name) name = extractPathBasename(path.empty() ? uri : path);
    if (directory) {
      auto inner = PellantDirectory::fromPlatformBacking(DirectoryBacking{uri, *name}, promised, name, uri);
      return std::make_shared<DropDirectoryItem>(std::move(inner), std::nullopt, std::move(name), promised);
    }
    return contentFile(uri, std::move(name), std::move(mime), promised);
  }
  return localItem(path, std::move(name), std::move(mime), promised, directory);
}

}  // namespace

std::optional<std::string> DropItemPreview::mimeType() const {
  if (kind == DropItemKind::file) return inferMimeTypeFromPath(storedMimeType, name, localPath);
  return storedMimeType;
}

std::string DropItemPreview::toString() const {
  return "DropItemPreview(kind: DropItemKind." + kindName(kind) + ", name: " + orNullText(name) +
         ", localPath: " + orNullText(localPath) + ", mimeType: " + orNullText(mimeType()) + ")";
}

DropOffer DropOffer::fromMap(const EncodableValue& value) {
  DropOffer offer;
  const EncodableMap* map = asMap(value);
  if (!map) return offer;
  const EncodableList* files = listOf(*map, "files");
  if (!files) files = listOf(*map, "items");
  if (files) {
    for (const EncodableValue& element : *files) {
      const EncodableMap* m = asMap(element);
      if (!m) continue;
      offer.previews.push_back({.kind = flagOf(*m, "isDirectory").value_or(false) ? DropItemKind::directory
                                                                                  : DropItemKind::file,
                                .storedMimeType = textOf(*m, "mimeType"),
                                .name = textOf(*m, "name"),
                                .localPath = textOf(*m, "path")});
    }
  }
  if (const EncodableList* strings = listOf(*map, "strings")) {
    for (const EncodableValue& element : *strings) {
      const EncodableMap* m = asMap(element);
      if (!m) continue;
      offer.previews.push_back({.kind = DropItemKind::string,
                                .storedMimeType = textOf(*m, "mimeType").value_or("text/plain"),
                                .value = textOf(*m, "value")});
    }
  }
  offer.isComplete = flagOf(*map, "isComplete").value_or(true);
  return offer;
}

std::string DropHoverDetails::toString() const {
  return "DropHoverDetails(localPosition: " + offsetText(localPosition) +
         ", globalPosition: " + offsetText(globalPosition) + ")";
}

std::string DropCompleteDetails::toString() const {
  return "DropCompleteDetails(files: " + listText(files) + ", localPosition: " + offsetText(localPosition) +
         ", globalPosition: " + offsetText(globalPosition) + ")";
}

std::string DropDetails::toString() const {
  return "DropDetails(items: " + listText(items) + ", localPosition: " + offsetText(localPosition) +
         ", globalPosition: " + offsetText(globalPosition) + ", operation: " + operation + ")";
}

std::string DropCompleteEvent::toString() const {
  return "DropCompleteEvent(" + (location ? offsetText(*location) : std::string("null")) + ", " + listText(items) +
         ", rawText: " + (rawText ? "present" : "null") + ")";
}

std::optional<engine::Offset> positionOf(const EncodableValue& arguments) {
  std::optional<double> x, y;
  if (const EncodableMap* map = asMap(arguments)) {
    if (const EncodableValue* v = member(*map, "x")) x = numberOf(*v);
    if (const EncodableValue* v = member(*map, "y")) y = numberOf(*v);
  } else if (const auto* list = std::get_if<EncodableList>(&arguments); list && list->size() >= 2) {
    x = numberOf((*list)[0]);
    y = numberOf((*list)[1]);
  }
  if (!x || !y) return std::nullopt;
  return engine::Offset{*x, *y};
}

std::optional<DropOffer> offerOf(const EncodableValue& arguments) {
  const EncodableMap* map = asMap(arguments);
  if (!map) return std::nullopt;
  if (const EncodableValue* offer = member(*map, "offer"); offer && asMap(*offer)) return DropOffer::fromMap(*offer);
  if (member(*map, "items") || member(*map, "files") || member(*map, "strings")) return DropOffer::fromMap(arguments);
  return std::nullopt;
}

DropCompleteEvent dropEventOf(const EncodableValue& arguments) {
  DropCompleteEvent event;
  event.location = positionOf(arguments);
  const EncodableList* items = nullptr;
  const EncodableList* strings = nullptr;
  if (const EncodableMap* map = asMap(arguments)) {
    items = listOf(*map, "items");
    if (!items) items = listOf(*map, "files");
    strings = listOf(*map, "strings");
    event.sessionId = textOf(*map, "sessionId").value_or("");
    event.rawText = textOf(*map, "rawText");
  } else {
    items = std::get_if<EncodableList>(&arguments);
  }
  if (items) {
    for (const EncodableValue& element : *items) {
      PellantItemRef item;
      if (const auto* text = std::get_if<std::string>(&element)) {
        item = itemOfText(*text);
      } else if (const EncodableMap* m = asMap(element)) {
        item = itemOfMap(*m);
      }
      if (item) event.items.push_back(std::move(item));
    }
  }
  if (strings) {
    for (const EncodableValue& element : *strings) {
      const EncodableMap* m = asMap(element);
      if (!m) continue;
      if (auto item = stringItem(*m)) event.items.push_back(std::move(item));
    }
  }
  return event;
}

DropItemPreview previewOf(const PellantItem& item) {
  if (const auto* text = dynamic_cast<const DropStringItem*>(&item))
    return {.kind = DropItemKind::string, .storedMimeType = text->mimeType(), .value = text->value()};
  if (!dynamic_cast<const PellantDirectory*>(&item) && !item.isDirectory())
    return {.kind = DropItemKind::file, .storedMimeType = item.mimeType(), .name = item.name(), .localPath = item.localPath()};
  return {.kind = DropItemKind::directory, .name = item.name(), .localPath = item.localPath()};
}

}  // namespace tarvik::pellant
