#pragma once

#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <filesystem>
#include <memory>

namespace tarvik::testing {

/// A settings store of type `Store` over a real preferences file, reopened as after a
/// restart.
template <class Store>
class StoredSettingsTest : public TempWorkspace {
 protected:
  std::filesystem::path prefsFile() const { return base / "config" / "preferences.json"; }
  Store& reopen() {
    store.reset();
    prefs.reset();
    prefs = run(platform::PreferencesStore::open(prefsFile()));
    store = std::make_unique<Store>(*prefs);
    return *store;
  }
  void SetUp() override {
    TempWorkspace::SetUp();
    reopen();
  }
  void TearDown() override {
    store.reset();
    prefs.reset();
    loop.run();
    TempWorkspace::TearDown();
  }

  std::unique_ptr<platform::PreferencesStore> prefs;
  std::unique_ptr<Store> store;
};

}  // namespace tarvik::testing
