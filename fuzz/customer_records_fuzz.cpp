// The customer records' parsers, one chosen by the first byte, the rest of the input as the
// reply: every reply is read whole or refused with the records' own errors, and what was
// read keeps its rules (a catalogue writes and reads back the same, a report exports).
#include "app/customer/records/customer_company_usage.hpp"
#include "app/customer/records/customer_conversation.hpp"
#include "app/customer/records/customer_ide_members.hpp"
#include "app/customer/records/customer_ide_workspaces.hpp"
#include "app/customer/records/customer_record_fields.hpp"
#include "app/customer/records/customer_remote_records.hpp"
#include "fuzz/fuzz_check.hpp"
#include "platform/base/errors.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

using namespace tarvik;

void parseCustomerReply(std::uint8_t parser, std::string_view text) {
  if (parser % 12 == 11) {
    decodeIdeWorkspaceCache(std::string(text), "00000000-0000-4000-8000-000000000001");
    return;
  }
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded()) return;
  switch (parser % 12) {
    case 0: {
      auto list = customerConversationsFromJson(json);
      sortCustomerConversations(list);
      break;
    }
    case 1: {
      const auto snapshot = CustomerRemoteSnapshot::fromJson(json);
      const auto left = snapshot.dailyTurnsLeft();
      FUZZ_CHECK(left >= 0 && (snapshot.dailyTurnLimit <= 0 || left <= snapshot.dailyTurnLimit));
      break;
    }
    case 2: {
      const auto turn = CustomerRemoteTurn::fromJson(json);
      const auto merged = turn.merged(turn);
      FUZZ_CHECK(merged.events.size() <= turn.events.size());
      turn.answer();
      break;
    }
    case 3:
      CustomerRemoteHistory::fromJson(json);
      break;
    case 4:
      CustomerRemoteSession::fromJson(json);
      break;
    case 5: {
      const auto catalog = CustomerIdeWorkspaces::fromJson(json);
      auto again = CustomerIdeWorkspaces::fromJson(Json::parse(catalog.encode()));
      again.createdWorkspaceId = catalog.createdWorkspaceId;
      FUZZ_CHECK(again == catalog);
      break;
    }
    case 6:
      CustomerCompanyUsage::fromJson(json);
      break;
    case 7: {
      const auto report = CustomerCompanyUsageReport::fromJson(json);
      FUZZ_CHECK(report.actors.size() <= 20 && !report.days.empty());
      const auto csv = report.toCsv();
      FUZZ_CHECK(csv.rfind("\xEF\xBB\xBF", 0) == 0 && csv.ends_with("\r\n"));
      report.requestCaption();
      report.usageCaption();
      break;
    }
    case 8:
      CustomerIdeMembers::fromJson(json);
      break;
    case 9:
      CustomerIdeInvitations::fromJson(json);
      break;
    default:
      CustomerConversation::fromJson(json);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    parseCustomerReply(data[0], text);
  } catch (const CustomerTypeError&) {
  } catch (const platform::FormatError&) {
  } catch (const platform::StateError& error) {
    FUZZ_CHECK(error.code() == "WORKSPACE_IDENTITY_CHANGED");
  }
  return 0;
}
