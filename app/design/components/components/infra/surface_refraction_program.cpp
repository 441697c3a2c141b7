#include "app/design/components/components/infra/surface_refraction_program.hpp"

#include "platform/async/shared_result.hpp"
#include "platform/base/errors.hpp"

#include <boost/asio/this_coro.hpp>

#include <optional>

namespace tarvik::kit {

namespace refraction_program_detail {

awaitable<SurfaceRefractionProgram::Program> noProgram(std::string assetKey) {
  throw platform::StateError("NO_FRAGMENT_PROGRAMS", "this renderer cannot load " + assetKey);
  co_return nullptr;
}

bool noShaderFilters() { return false; }

struct ProcessState {
  SurfaceRefractionProgram::Program program;
  std::optional<platform::SharedResult<SurfaceRefractionProgram::Program>> loading;
  bool failed = false;
};

ProcessState& state() {
  static ProcessState s;
  return s;
}

awaitable<SurfaceRefractionProgram::Program> load() {
  ProcessState& s = state();
  SurfaceRefractionProgram::Program program;
  try {
    program = co_await SurfaceRefractionProgram::debugLoad(std::string(SurfaceRefractionProgram::kAssetKey));
  } catch (...) {
    program = nullptr;
  }
  // A load that yields nothing counts as failed too.
  if (program) {
    s.program = program;
  } else {
    s.failed = true;
  }
  s.loading.reset();
  co_return program;
}

}  // namespace refraction_program_detail

SurfaceRefractionProgram::Loader SurfaceRefractionProgram::debugLoad = refraction_program_detail::noProgram;
std::function<bool()> SurfaceRefractionProgram::debugIsShaderFilterSupported = refraction_program_detail::noShaderFilters;

void FragmentShader::setFloat(std::size_t index, double value) {
  if (index >= floats_.size()) floats_.resize(index + 1, 0.0);
  floats_[index] = value;
}

bool SurfaceRefractionProgram::isShaderFilterSupported() {
  return debugIsShaderFilterSupported && debugIsShaderFilterSupported();
}

SurfaceRefractionProgram::Program SurfaceRefractionProgram::loaded() { return refraction_program_detail::state().program; }

awaitable<SurfaceRefractionProgram::Program> SurfaceRefractionProgram::warmUp() {
  auto& s = refraction_program_detail::state();
  if (s.program) co_return s.program;
  if (s.failed || !isShaderFilterSupported()) co_return nullptr;
  if (!s.loading) {
    auto executor = co_await boost::asio::this_coro::executor;
    s.loading = platform::SharedResult<Program>::start(executor, refraction_program_detail::load());
  }
  // Copy the handle: the load clears the shared slot when it ends.
  const platform::SharedResult<Program> pending = *s.loading;
  co_return co_await pending.get();
}

void SurfaceRefractionProgram::debugReset() {
  auto& s = refraction_program_detail::state();
  s.program.reset();
  s.loading.reset();
  s.failed = false;
  debugLoad = refraction_program_detail::noProgram;
  debugIsShaderFilterSupported = refraction_program_detail::noShaderFilters;
}

}  // namespace tarvik::kit
