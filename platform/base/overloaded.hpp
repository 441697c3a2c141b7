#pragma once

namespace tarvik::platform {

/// Builds one visitor out of several lambdas for `std::visit`.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace tarvik::platform
