// The table of host services bound at attach, and typed calls that go through it.
#pragma once
#include <string_view>

#include "abi.h"

namespace vyr {

// One slot per name of the module's list, filled at attach; defined by each module with its length.
extern ServiceAddress hostServiceTable[];

inline constexpr const char* serviceNames[] = {
#define VYR_SERVICE(position, name) #name,
#define VYR_TYPED_SERVICE(position, name, result, parameters) #name,
#include "host_services.def"
#undef VYR_SERVICE
#undef VYR_TYPED_SERVICE
};

inline constexpr int serviceListPositions[] = {
#define VYR_SERVICE(position, name) position,
#define VYR_TYPED_SERVICE(position, name, result, parameters) position,
#include "host_services.def"
#undef VYR_SERVICE
#undef VYR_TYPED_SERVICE
};

constexpr bool ServicePositionsInOrder() {
  for (int i = 0; i < int(std::size(serviceListPositions)); ++i)
    if (serviceListPositions[i] != i + 1) return false;
  return true;
}
static_assert(std::size(serviceNames) == 525 && ServicePositionsInOrder());

// The position of a name in the list, from 1; 0 when absent.
constexpr int ServicePosition(std::string_view name) {
  for (int i = 0; i < int(std::size(serviceNames)); ++i)
    if (name == serviceNames[i]) return i + 1;
  return 0;
}

// A typed call through the slot of the service's position.
template <int Position, class Signature>
struct TypedService;

template <int Position, class Result, class... Args>
struct TypedService<Position, Result(Args...)> {
  static constexpr int position = Position;
  Result operator()(Args... args) const {
    using Function = Result(VYR_STDCALL*)(Args...);
    return reinterpret_cast<Function>(hostServiceTable[Position - 1])(args...);
  }
};

namespace host {
#define VYR_SERVICE(position, name)
#define VYR_TYPED_SERVICE(position, name, result, parameters) \
  inline constexpr TypedService<position, result parameters> name{};
#include "host_services.def"
#undef VYR_SERVICE
#undef VYR_TYPED_SERVICE
}  // namespace host

}  // namespace vyr
