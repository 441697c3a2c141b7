#include "app/customer/records/customer_ide_workspaces.hpp"

#include "app/customer/records/customer_record_fields.hpp"
#include "platform/base/errors.hpp"
#include "platform/text/utf8.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace tarvik {
namespace {

constexpr const char* kCatalogUser = "0A1B2C3D-4E5F-6789-ABCD-EF0123456789";

std::string catalogKey(int n) {
  char buffer[49];
  std::snprintf(buffer, sizeof buffer, "%048x", n);
  return buffer;
}

std::string catalogName(int codePoints) {
  std::string name;
  for (int i = 0; i < codePoints; ++i) name += "팀";
  return name;
}

Json catalogWorkspace(int n) {
  return {{"id", catalogKey(n)}, {"name", "팀 " + std::to_string(n)}, {"role", "admin"}, {"memberCount", 1},
          {"appCount", 0},       {"createdAt", "2026-04-01T09:00:00+09:00"}, {"isDefault", n == 0}};
}

Json catalog(int workspaces) {
  Json json = {{"schema", 1}, {"userId", kCatalogUser}, {"revision", 7}, {"selectedWorkspaceId", nullptr},
               {"workspaces", Json::array()}};
  for (int i = 0; i < workspaces; ++i) json["workspaces"].push_back(catalogWorkspace(i));
  return json;
}

std::string catalogError(const Json& json) {
  try {
    CustomerIdeWorkspaces::fromJson(json);
    return "accepted";
  } catch (const platform::FormatError& error) {
    return error.message();
  } catch (const CustomerTypeError&) {
    return "type";
  }
}

TEST(CustomerIdeWorkspaces, RulesOfTheCatalogAndItsWorkspaces) {
  using Change = std::function<void(Json&)>;
  const std::vector<std::tuple<const char*, Change, const char*>> cases{
      {"empty, nothing selected", [](Json& c) { c = catalog(0); }, "accepted"},
      {"empty, one selected", [](Json& c) { c = catalog(0); c["selectedWorkspaceId"] = catalogKey(1); }, "Invalid IDE workspace catalog"},
      {"100 workspaces", [](Json& c) { c = catalog(100); }, "accepted"},
      {"101 workspaces", [](Json& c) { c = catalog(101); }, "Invalid IDE workspace catalog"},
      {"same id twice", [](Json& c) { c["workspaces"][1]["id"] = catalogKey(0); c["workspaces"][1]["name"] = "다른 팀"; }, "Invalid IDE workspace catalog"},
      {"upper-case workspace id", [](Json& c) { c["workspaces"][0]["id"] = "A" + catalogKey(0).substr(1); }, "Invalid IDE workspace"},
      {"lower-case user id", [](Json& c) { c["userId"] = "0a1b2c3d-4e5f-6789-abcd-ef0123456789"; }, "accepted"},
      {"user id not a uuid", [](Json& c) { c["userId"] = "0a1b2c3d4e5f6789abcdef0123456789"; }, "Invalid IDE workspace catalog"},
      {"negative revision", [](Json& c) { c["revision"] = -1; }, "Invalid IDE workspace catalog"},
      {"80 code points with spaces", [](Json& c) { c["workspaces"][0]["name"] = " " + catalogName(78) + " "; }, "accepted"},
      {"81 code points", [](Json& c) { c["workspaces"][0]["name"] = catalogName(81); }, "Invalid IDE workspace"},
      {"spaces only", [](Json& c) { c["workspaces"][0]["name"] = "   "; }, "Invalid IDE workspace"},
      {"tab in name", [](Json& c) { c["workspaces"][0]["name"] = "팀\t이름"; }, "Invalid IDE workspace"},
      {"line break in name", [](Json& c) { c["workspaces"][0]["name"] = "팀\n"; }, "Invalid IDE workspace"},
      {"other role", [](Json& c) { c["workspaces"][0]["role"] = "owner"; }, "Invalid IDE workspace"},
      {"memberCount 0", [](Json& c) { c["workspaces"][0]["memberCount"] = 0; }, "Invalid IDE workspace"},
      {"appCount 0", [](Json& c) { c["workspaces"][0]["appCount"] = 0; }, "accepted"},
      {"created among ids", [](Json& c) { c["createdWorkspaceId"] = catalogKey(1); }, "accepted"},
      {"created not among ids", [](Json& c) { c["createdWorkspaceId"] = catalogKey(9); }, "Invalid IDE workspace catalog"},
      {"schema 2, rest malformed", [](Json& c) { c = {{"schema", 2}, {"workspaces", 3}}; }, "Unknown IDE workspace schema"},
      {"schema as text", [](Json& c) { c["schema"] = "1"; }, "Unknown IDE workspace schema"},
      {"revision as text", [](Json& c) { c["revision"] = "7"; }, "type"},
      {"workspace not an object", [](Json& c) { c["workspaces"][0] = "x"; }, "type"},
  };
  for (const auto& [name, change, want] : cases) {
    Json json = catalog(2);
    change(json);
    EXPECT_EQ(catalogError(json), want) << name;
  }
}

TEST(CustomerIdeWorkspaces, EncodeRoundTripsAsUtcWithoutTheCreatedId) {
  Json json = catalog(2);
  json["selectedWorkspaceId"] = catalogKey(1);
  json["createdWorkspaceId"] = catalogKey(1);
  json["workspaces"][1]["createdAt"] = "2026-04-01T09:00:00.000250+09:00";
  const auto parsed = CustomerIdeWorkspaces::fromJson(json);
  const std::string text = parsed.encode();
  EXPECT_NE(text.find("\"createdAt\":\"2026-04-01T00:00:00.000Z\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"createdAt\":\"2026-04-01T00:00:00.000250Z\""), std::string::npos) << text;
  EXPECT_EQ(text.find("createdWorkspaceId"), std::string::npos);
  EXPECT_EQ(text.rfind("{\"schema\":1,\"userId\":", 0), 0u);
  auto back = CustomerIdeWorkspaces::fromJson(Json::parse(text));
  EXPECT_EQ(back.createdWorkspaceId, std::nullopt);
  back.createdWorkspaceId = parsed.createdWorkspaceId;
  EXPECT_EQ(back, parsed);
  EXPECT_EQ(parsed.find(catalogKey(1))->name, "팀 1");
  EXPECT_EQ(parsed.find(std::nullopt), nullptr);
}

TEST(CustomerIdeWorkspaces, CacheIsReadWithinItsLimitAndForItsUserOnly) {
  const std::string encoded = CustomerIdeWorkspaces::fromJson(catalog(1)).encode();
  // Trailing white space pads the record to the exact limit (in UTF-16 units; the names are
  // Korean) without changing it.
  const std::string atLimit = encoded + std::string(kIdeWorkspaceCacheLimit - platform::utf16Length(encoded), ' ');
  EXPECT_NO_THROW(decodeIdeWorkspaceCache(atLimit, kCatalogUser));
  EXPECT_THROW(
      try { decodeIdeWorkspaceCache(atLimit + " ", kCatalogUser); } catch (const platform::FormatError& e) {
        EXPECT_EQ(e.message(), "Missing workspace cache");
        throw;
      },
      platform::FormatError);
  EXPECT_THROW(decodeIdeWorkspaceCache(std::nullopt, kCatalogUser), platform::FormatError);
  EXPECT_THROW(decodeIdeWorkspaceCache(encoded, "11111111-2222-3333-4444-555555555555"), platform::StateError);
}

}  // namespace
}  // namespace tarvik
