#include "install_helper/transactions/windows_transaction_journal.hpp"

#include "install_helper/runtime/contract_patterns.hpp"
#include "install_helper/transactions/windows_path_text.hpp"
#include "install_helper/transactions/windows_transaction_journal_error.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace ferrow::transactions {
namespace {

using runtime::internal::JsonError;
using runtime::internal::JsonKind;
using runtime::internal::JsonObject;
using runtime::internal::JsonValue;
using Kind = WindowsTransactionJournalErrorKind;
using State = WindowsTransactionJournalState;

[[noreturn]] void throwInvalidJournal(const std::string& message) { throwJournal(Kind::invalidData, message); }

void requireExactJournalKeys(const JsonValue& value, std::initializer_list<const char*> keys) {
  const JsonObject& object = value.asObject();
  if (object.size() != keys.size()) throwInvalidJournal("journal has unknown or missing fields");
  for (const char* key : keys) {
    if (object.find(key) == object.end()) throwInvalidJournal("journal has unknown or missing fields");
  }
}

// A name or path field: valid, non-empty UTF-8 (the strict conversion refuses the rest).
const std::string& checkedText(const std::string& text) {
  utf8ToWide(text);
  return text;
}

std::optional<State> nextJournalState(State state) {
  switch (state) {
    case State::prepared: return State::backupCreated;
    case State::backupCreated: return State::targetActivated;
    case State::targetActivated: return State::completed;
    default: return std::nullopt;
  }
}

bool isLexicallyNormalAbsolute(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  if (path == "/") return true;
  if (path.back() == '/') return false;
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

WindowsTransactionJournalRecord decodeJournal(std::string_view bytes) {
  const JsonValue value = runtime::internal::parseJson(bytes);
  if (runtime::internal::serializeCanonicalJson(value) != bytes) throwInvalidJournal("journal is not canonical JSON");
  if (value.kind != JsonKind::object) throwInvalidJournal("journal has unknown or missing fields");
  requireExactJournalKeys(value, {"backupName", "expectedPayloadIdentity", "lockName", "originalStageName",
                                  "originalStageParentPath", "ownerProcessId", "ownerProcessStartIdentity",
                                  "parentIdentity", "preparedName", "schemaVersion", "stageIdentity",
                                  "stageParentIdentity", "state", "targetIdentity", "targetName", "transactionId"});
  WindowsTransactionJournalRecord r;
  r.schemaVersion = value.at("schemaVersion").asInteger();
  r.transactionId = value.at("transactionId").asString();
  r.ownerProcessId = static_cast<std::uint32_t>(value.at("ownerProcessId").asInteger());
  r.ownerProcessStartIdentity = static_cast<std::uint64_t>(value.at("ownerProcessStartIdentity").asInteger());
  r.targetName = checkedText(value.at("targetName").asString());
  r.originalStageParentPath = checkedText(value.at("originalStageParentPath").asString());
  r.originalStageName = checkedText(value.at("originalStageName").asString());
  r.preparedName = checkedText(value.at("preparedName").asString());
  r.backupName = checkedText(value.at("backupName").asString());
  r.lockName = checkedText(value.at("lockName").asString());
  r.parentIdentity = fileIdentityFromJson(value.at("parentIdentity"));
  r.stageParentIdentity = fileIdentityFromJson(value.at("stageParentIdentity"));
  r.targetIdentity = fileIdentityFromJson(value.at("targetIdentity"));
  r.stageIdentity = fileIdentityFromJson(value.at("stageIdentity"));
  r.expectedPayloadIdentity = ExpectedPayloadIdentity::fromJson(value.at("expectedPayloadIdentity"));
  r.state = parseJournalState(value.at("state").asString());

  const WindowsTransactionNames names = makeWindowsTransactionNames(r.targetName, r.transactionId);
  requireSingleWindowsComponent(r.originalStageName);
  const bool authoritative = r.schemaVersion == 2 && r.ownerProcessId != 0 && r.ownerProcessStartIdentity != 0 &&
                             isLexicallyNormalAbsolute(r.originalStageParentPath) && r.stageParentIdentity.directory &&
                             r.originalStageName != r.targetName && r.preparedName == names.preparedName &&
                             r.backupName == names.backupName && r.lockName == names.lockName;
  if (!authoritative) throwInvalidJournal("journal authority fields do not match derived values");
  return r;
}

}  // namespace

WindowsTransactionNames makeWindowsTransactionNames(std::string_view targetName, std::string_view transactionId) {
  requireSingleWindowsComponent(targetName);
  if (!runtime::internal::matchesWhole(transactionId, runtime::internal::uuidV4Pattern())) {
    throwInvalidJournal("transaction ID must be a lowercase UUIDv4");
  }
  const std::string stem = "." + std::string(targetName) + ".ferrow-" + std::string(transactionId);
  return WindowsTransactionNames{.targetName = std::string(targetName),
                                 .transactionId = std::string(transactionId),
                                 .preparedName = stem + ".prepared",
                                 .backupName = stem + ".backup",
                                 .journalName = stem + ".journal.json",
                                 .journalNextName = stem + ".journal.json.next",
                                 .lockNextName = stem + ".lock.next",
                                 .lockName = "." + std::string(targetName) + ".ferrow.lock"};
}

JsonValue ExpectedPayloadIdentity::toJson() const {
  JsonObject object;
  object["artifactSha256"] = JsonValue::fromString(artifactSha256);
  object["authenticodePublisher"] = JsonValue::fromString(authenticodePublisher);
  object["executableRelativePath"] = JsonValue::fromString(checkedText(executableRelativePath));
  object["executableSha256"] = JsonValue::fromString(executableSha256);
  object["packageId"] = JsonValue::fromString(packageId);
  object["packageIdentitySha256"] = JsonValue::fromString(packageIdentitySha256);
  object["payloadSealSha256"] = JsonValue::fromString(payloadSealSha256);
  object["stageProvenanceSha256"] = JsonValue::fromString(stageProvenanceSha256);
  return JsonValue::fromObject(std::move(object));
}

ExpectedPayloadIdentity ExpectedPayloadIdentity::fromJson(const JsonValue& value) {
  requireExactJournalKeys(value, {"artifactSha256", "authenticodePublisher", "executableRelativePath", "executableSha256",
                                  "packageId", "packageIdentitySha256", "payloadSealSha256", "stageProvenanceSha256"});
  ExpectedPayloadIdentity p;
  p.artifactSha256 = value.at("artifactSha256").asString();
  p.authenticodePublisher = value.at("authenticodePublisher").asString();
  p.executableRelativePath = checkedText(value.at("executableRelativePath").asString());
  p.executableSha256 = value.at("executableSha256").asString();
  p.packageId = value.at("packageId").asString();
  p.packageIdentitySha256 = value.at("packageIdentitySha256").asString();
  p.payloadSealSha256 = value.at("payloadSealSha256").asString();
  p.stageProvenanceSha256 = value.at("stageProvenanceSha256").asString();
  if (p.packageId.empty() || p.authenticodePublisher.empty() || p.executableRelativePath.empty()) {
    throwInvalidJournal("empty payload identity field");
  }
  for (const std::string* digest : {&p.packageIdentitySha256, &p.stageProvenanceSha256, &p.artifactSha256,
                                    &p.executableSha256, &p.payloadSealSha256}) {
    if (!runtime::internal::matchesWhole(*digest, runtime::internal::sha256HexPattern())) {
      throwInvalidJournal("invalid journal SHA-256");
    }
  }
  return p;
}

std::string_view journalStateText(State state) {
  switch (state) {
    case State::prepared: return "prepared";
    case State::backupCreated: return "backupCreated";
    case State::targetActivated: return "targetActivated";
    case State::completed: return "completed";
    case State::manualActionRequired: return "manualActionRequired";
  }
  return "prepared";
}

State parseJournalState(std::string_view text) {
  for (State s : {State::prepared, State::backupCreated, State::targetActivated, State::completed,
                  State::manualActionRequired}) {
    if (journalStateText(s) == text) return s;
  }
  throwInvalidJournal("unknown journal state");
}

std::string formatFileIdHex(const std::array<std::uint8_t, 16>& fileId) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t byte : fileId) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0xF]);
  }
  return text;
}

std::array<std::uint8_t, 16> parseFileIdHex(std::string_view text) {
  if (text.size() != 32) throwInvalidJournal("invalid journal file ID");
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < 16; ++i) {
    const int high = hexDigitValue(text[2 * i]);
    const int low = hexDigitValue(text[2 * i + 1]);
    if (high < 0 || low < 0) throwInvalidJournal("invalid journal file ID");
    bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return bytes;
}

JsonValue fileIdentityToJson(const WindowsFileIdentity& identity) {
  JsonObject object;
  object["attributes"] = JsonValue::fromInteger(identity.attributes);
  object["directory"] = JsonValue::fromBool(identity.directory);
  object["fileId"] = JsonValue::fromString(formatFileIdHex(identity.fileId));
  object["numberOfLinks"] = JsonValue::fromInteger(identity.numberOfLinks);
  object["volumeSerial"] = JsonValue::fromInteger(static_cast<std::int64_t>(identity.volumeSerial));
  return JsonValue::fromObject(std::move(object));
}

WindowsFileIdentity fileIdentityFromJson(const JsonValue& value) {
  requireExactJournalKeys(value, {"attributes", "directory", "fileId", "numberOfLinks", "volumeSerial"});
  WindowsFileIdentity identity;
  identity.attributes = static_cast<std::uint32_t>(value.at("attributes").asInteger());
  identity.directory = value.at("directory").asBool();
  identity.fileId = parseFileIdHex(value.at("fileId").asString());
  identity.numberOfLinks = static_cast<std::uint32_t>(value.at("numberOfLinks").asInteger());
  identity.volumeSerial = static_cast<std::uint64_t>(value.at("volumeSerial").asInteger());
  return identity;
}

std::string WindowsTransactionJournalRecord::toCanonicalJson() const {
  JsonObject object;
  object["backupName"] = JsonValue::fromString(checkedText(backupName));
  object["expectedPayloadIdentity"] = expectedPayloadIdentity.toJson();
  object["lockName"] = JsonValue::fromString(checkedText(lockName));
  object["originalStageName"] = JsonValue::fromString(checkedText(originalStageName));
  object["originalStageParentPath"] = JsonValue::fromString(checkedText(originalStageParentPath));
  object["ownerProcessId"] = JsonValue::fromInteger(ownerProcessId);
  object["ownerProcessStartIdentity"] = JsonValue::fromInteger(static_cast<std::int64_t>(ownerProcessStartIdentity));
  object["parentIdentity"] = fileIdentityToJson(parentIdentity);
  object["preparedName"] = JsonValue::fromString(checkedText(preparedName));
  object["schemaVersion"] = JsonValue::fromInteger(schemaVersion);
  object["stageIdentity"] = fileIdentityToJson(stageIdentity);
  object["stageParentIdentity"] = fileIdentityToJson(stageParentIdentity);
  object["state"] = JsonValue::fromString(std::string(journalStateText(state)));
  object["targetIdentity"] = fileIdentityToJson(targetIdentity);
  object["targetName"] = JsonValue::fromString(checkedText(targetName));
  object["transactionId"] = JsonValue::fromString(transactionId);
  return runtime::internal::serializeCanonicalJson(JsonValue::fromObject(std::move(object)));
}

bool WindowsTransactionJournalRecord::equalsIgnoringState(const WindowsTransactionJournalRecord& other) const {
  WindowsTransactionJournalRecord same = other;
  same.state = state;
  return same.toCanonicalJson() == toCanonicalJson();
}

bool WindowsTransactionJournalRecord::acceptsSuccessor(const WindowsTransactionJournalRecord& candidate) const {
  return equalsIgnoringState(candidate) && (candidate.state == state || nextJournalState(state) == candidate.state);
}

bool WindowsTransactionJournalRecord::isTornPrefix(std::string_view bytes) const {
  if (bytes.empty()) return true;
  std::vector<State> states{state};
  if (const std::optional<State> next = nextJournalState(state)) states.push_back(*next);
  for (State s : states) {
    WindowsTransactionJournalRecord written = *this;
    written.state = s;
    const std::string full = written.toCanonicalJson();
    if (bytes.size() < full.size() && full.compare(0, bytes.size(), bytes) == 0) return true;
  }
  return false;
}

WindowsTransactionJournalRecord parseWindowsTransactionJournal(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > kMaxJournalBytes) throwInvalidJournal("journal length rejected");
  try {
    return decodeJournal(bytes);
  } catch (const WindowsTransactionJournalError&) {
    throw;
  } catch (const JsonError&) {
    throwInvalidJournal("journal JSON is corrupt or torn");
  } catch (const std::exception&) {
    throwInvalidJournal("journal decoding failed");
  }
}

WindowsJournalCandidate readJournalCandidate(int parent, const std::string& name) {
  WindowsJournalCandidate candidate;
  try {
    candidate.handle = openRelative(parent, name, RelativeOpen{.kind = RelativeKind::nonDirectory});
  } catch (const WindowsTransactionJournalError& error) {
    if (error.systemError() == ENOENT) return candidate;
    throw;
  }
  try {
    candidate.bytes = readWholeFile(candidate.handle.get(), kMaxJournalBytes);
  } catch (const WindowsTransactionJournalError& error) {
    if (error.kind() == Kind::invalidData) throwInvalidJournal("journal candidate exceeds size limit");
    throwJournalSystemError(error.systemError(), "journal candidate read failed");
  }
  if (candidate.bytes.empty()) {
    candidate.status = WindowsJournalCandidateStatus::empty;
    return candidate;
  }
  try {
    candidate.record = parseWindowsTransactionJournal(candidate.bytes);
    candidate.status = WindowsJournalCandidateStatus::parsed;
  } catch (const WindowsTransactionJournalError&) {
    candidate.status = WindowsJournalCandidateStatus::corrupt;
  }
  return candidate;
}

WindowsTransactionJournal::WindowsTransactionJournal(int parent, WindowsTransactionNames names,
                                                     WindowsTransactionFaultInjector* injector)
    : parent_(parent), names_(std::move(names)), injector_(injector != nullptr ? injector : &noInjector_) {}

void WindowsTransactionJournal::deleteCandidate(WindowsJournalCandidate& candidate) {
  deleteByHandle(candidate.handle.get(), parent_, names_.journalNextName);
  candidate.handle.reset();
  flushContainingDirectory(parent_);
}

WindowsTransactionJournalRecord WindowsTransactionJournal::promote(WindowsJournalCandidate& durable,
                                                                   WindowsJournalCandidate& next) {
  const WindowsTransactionJournalRecord record = *next.record;
  const std::string bytes = next.bytes;
  const bool replace = durable.status != WindowsJournalCandidateStatus::absent;
  durable.handle.reset();
  renameRelative(next.handle.get(), parent_, names_.journalNextName, parent_, names_.journalName, replace);
  next.handle.reset();
  flushContainingDirectory(parent_);
  const WindowsJournalCandidate readBack = readJournalCandidate(parent_, names_.journalName);
  if (readBack.status != WindowsJournalCandidateStatus::parsed || readBack.bytes != bytes) {
    throwJournal(Kind::systemFailure, "promoted journal readback changed");
  }
  return record;
}

std::optional<WindowsTransactionJournalRecord> WindowsTransactionJournal::loadDurable() {
  using Status = WindowsJournalCandidateStatus;
  WindowsJournalCandidate durable = readJournalCandidate(parent_, names_.journalName);
  if (durable.status == Status::empty || durable.status == Status::corrupt) {
    throwInvalidJournal("durable journal is empty or corrupt");
  }
  WindowsJournalCandidate next = readJournalCandidate(parent_, names_.journalNextName);
  if (durable.status == Status::absent) {
    switch (next.status) {
      case Status::absent: return std::nullopt;
      case Status::empty: deleteCandidate(next); return std::nullopt;
      case Status::parsed:
        if (next.record->state == State::prepared) return promote(durable, next);
        [[fallthrough]];
      case Status::corrupt: throwInvalidJournal("initial journal candidate is not authoritative");
    }
  }
  const WindowsTransactionJournalRecord& current = *durable.record;
  switch (next.status) {
    case Status::absent: return current;
    case Status::empty: deleteCandidate(next); return current;
    case Status::corrupt:
      if (current.isTornPrefix(next.bytes)) {
        deleteCandidate(next);
        return current;
      }
      break;
    case Status::parsed:
      if (current.acceptsSuccessor(*next.record)) return promote(durable, next);
      break;
  }
  throwInvalidJournal("journal candidate is not a strict forward transition");
}

void WindowsTransactionJournal::persist(const WindowsTransactionJournalRecord& record) {
  int first = 15;
  switch (record.state) {
    case State::prepared: first = 0; break;
    case State::backupCreated: first = 8; break;
    case State::targetActivated: first = 13; break;
    default: break;
  }
  injector_->reachFaultPoint(first);
  injector_->reachFaultPoint(17);
  const std::string text = record.toCanonicalJson();
  const std::optional<WindowsTransactionJournalRecord> current = loadDurable();
  const bool permitted = current ? current->acceptsSuccessor(record) : record.state == State::prepared;
  if (!permitted) throwInvalidJournal("journal persistence is not a strict forward transition");

  const UniqueHandle next = openRelative(parent_, names_.journalNextName,
                                         RelativeOpen{.access = RelativeAccess::readWrite,
                                                      .kind = RelativeKind::nonDirectory,
                                                      .disposition = RelativeDisposition::create,
                                                      .mode = 0600});
  injector_->reachFaultPoint(18);
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(next.get(), text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throwJournal(Kind::systemFailure, "journal write failed or was short");
    written += static_cast<std::size_t>(n);
  }
  injector_->reachFaultPoint(19);
  if (::fsync(next.get()) != 0) throwJournalSystemError(errno, "FlushFileBuffers journal failure");
  injector_->reachFaultPoint(20);
  renameRelative(next.get(), parent_, names_.journalNextName, parent_, names_.journalName, true);
  injector_->reachFaultPoint(21);
  flushContainingDirectory(parent_);
  injector_->reachFaultPoint(first + 1);
}

void WindowsTransactionJournal::remove() {
  UniqueHandle journal;
  try {
    journal = openRelative(parent_, names_.journalName, RelativeOpen{.kind = RelativeKind::nonDirectory});
  } catch (const WindowsTransactionJournalError& error) {
    if (error.systemError() == ENOENT) return;
    throw;
  }
  deleteByHandle(journal.get(), parent_, names_.journalName);
  flushContainingDirectory(parent_);
}

}  // namespace ferrow::transactions
