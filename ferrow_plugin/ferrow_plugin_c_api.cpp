#include "ferrow_plugin/ferrow_plugin_c_api.hpp"

#include "ferrow_plugin/ferrow_plugin.hpp"
#include "ferrow_plugin/install_helper_client.hpp"
#include "platform/async/event_loop.hpp"

#include <memory>

extern "C" void FerrowPluginCApiRegisterWithRegistrar(TarvikPluginRegistrarRef handle) {
  auto& registrar = tarvik::engine::PluginRegistrar::fromHandle(handle);
  tarvik::platform::EventLoop& loop = registrar.loop();
  // After the reply has gone out: the runner then closes the window and exits 0.
  auto accepted = [&loop] { loop.post([&loop] { loop.stop(); }); };
  const ferrow::NativeVersion version = ferrow::buildVersion();
  ferrow::InstallHelperClientOptions options;
  options.currentVersion = version.version;
  options.currentBuildNumber = version.buildNumber;
  registrar.addPlugin(std::make_unique<ferrow::FerrowPlugin>(
      loop.executor(), registrar.messenger(), version,
      std::make_shared<ferrow::InstallHelperClient>(std::move(options)), std::move(accepted)));
}
