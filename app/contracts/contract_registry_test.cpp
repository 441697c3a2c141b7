#include "app/contracts/contract_registry.hpp"

#include "app/contracts/repository_key.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <unordered_set>

namespace tarvik {
namespace {

struct Launcher {
  virtual ~Launcher() = default;
  virtual int id() const { return 1; }
};
struct DesktopLauncher : Launcher {
  int id() const override { return 2; }
};
struct Vault {};

TEST(ContractRegistry, SecondRegistrationThrowsAndKeepsTheFirst) {
  ContractRegistry registry;
  auto first = std::make_shared<DesktopLauncher>();
  registry.registerContract<Launcher>(first);
  try {
    registry.registerContract<Launcher>(std::make_shared<Launcher>());
    FAIL() << "registered twice";
  } catch (const ContractAlreadyRegisteredError& e) {
    EXPECT_EQ(std::string(e.what()),
              "ContractAlreadyRegisteredError: (anonymous namespace)::Launcher 는 이미 등록됐다. 계약마다 구현은 정확히 "
              "한 번만 등록한다");
  }
  EXPECT_EQ(&registry.get<Launcher>(), first.get());
  EXPECT_EQ(registry.get<Launcher>().id(), 2);
}

TEST(ContractRegistry, LookupIsByExactType) {
  ContractRegistry registry;
  registry.registerContract<DesktopLauncher>(std::make_shared<DesktopLauncher>());
  EXPECT_THROW(registry.get<Launcher>(), ContractNotRegisteredError);  // a subtype does not answer
  registry.registerContract<Launcher>(std::make_shared<Launcher>());
  EXPECT_EQ(registry.get<Launcher>().id(), 1);
  try {
    registry.get<Vault>();
    FAIL() << "found an unregistered contract";
  } catch (const ContractNotRegisteredError& e) {
    EXPECT_EQ(std::string(e.what()),
              "ContractNotRegisteredError: (anonymous namespace)::Vault 가 등록되지 않았다. tarvik_app 부트스트랩의 등록 "
              "목록을 확인하라");
  }
  EXPECT_THROW(registry.registerContract<Vault>(nullptr), platform::ArgumentError);
}

TEST(ContractRegistry, TypeNamesLeaveOutOurNamespaces) {
  EXPECT_EQ(contractTypeName(typeid(RepositoryKey)), "RepositoryKey");
  EXPECT_EQ(contractTypeName(typeid(platform::ArgumentError)), "ArgumentError");
}

TEST(RepositoryKey, NormalisesByPlatformRules) {
  const RepositoryPathRules linux;
  const RepositoryPathRules windows{.windowsPaths = true, .caseInsensitiveVolume = true};
  struct Case {
    const char* root;
    RepositoryPathRules rules;
    const char* path;
    const char* value;
  };
  for (const auto& c : {
           Case{"/home/me/Repo/", linux, "/home/me/Repo", "/home/me/Repo"},
           Case{"/home//me/./x/../Repo", linux, "/home/me/Repo", "/home/me/Repo"},
           Case{"/../a", linux, "/a", "/a"},
           Case{"rel/../../b", linux, "../b", "../b"},
           Case{"", linux, ".", "."},
           Case{"C:\\Users\\Me\\Repo\\", windows, "C:\\Users\\Me\\Repo", "c:/users/me/repo"},
           Case{"C:/Users/Me/./src/..\\Repo", windows, "C:\\Users\\Me\\Repo", "c:/users/me/repo"},
           Case{"\\\\server\\share\\Proj", windows, "\\\\server\\share\\Proj", "//server/share/proj"},
           // Decomposed é is composed before lower-casing; the path keeps what was found.
           Case{"D:\\Cafe\xcc\x81", windows, "D:\\Cafe\xcc\x81", "d:/caf\xc3\xa9"},
           Case{"D:\\Proj", RepositoryPathRules{.windowsPaths = true}, "D:\\Proj", "D:/Proj"},
       }) {
    const auto key = RepositoryKey::fromRoot(c.root, c.rules);
    EXPECT_EQ(key.path, c.path) << c.root;
    EXPECT_EQ(key.value, c.value) << c.root;
  }
}

TEST(RepositoryKey, EqualityAndHashUseTheValueAlone) {
  const RepositoryKey a{"c:/repo", "C:\\Repo"};
  const RepositoryKey b{"c:/repo", "c:\\repo"};
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<RepositoryKey>{}(a), std::hash<RepositoryKey>{}(b));
  EXPECT_EQ(std::unordered_set<RepositoryKey>({a, b}).size(), 1u);
  // Linux compares exactly: letter case makes another repository.
  EXPECT_NE(RepositoryKey::fromRoot("/home/me/Repo"), RepositoryKey::fromRoot("/home/me/repo"));
  EXPECT_EQ(a.toString(), "RepositoryKey(C:\\Repo)");
}

}  // namespace
}  // namespace tarvik
