// The module's one entry point: call modes under the floating-point guard, and VYR_MODULE, which
// makes a module of one block.
#pragma once
#include <cstring>
#include <new>

#include "attach.h"
#include "block.h"
#include "floating_point_guard.h"
#include "setup_parameter.h"

namespace vyr {

enum CallMode : uint32_t {
  CallModeInit = 0,
  CallModeCleanup = 1,
  CallModeModel = 2,
  CallModeCheckSignature = 4,
  CallModeSetup = 5,
  CallModeLoadSetupText = 51,
  CallModeSaveSetupText = 53,
};

template <class Block>
using ModelFunction = void (*)(Block&, void*);

// A mode that needs the object does nothing while blockData is null.
template <class Block, ModelFunction<Block> Model>
int32_t RunMode(uint32_t mode, HostBlockRecord* record, void* object, void* extra) {
  Block* const b = static_cast<Block*>(object);
  switch (mode) {
    case CallModeInit: {
      Block* created = new (std::nothrow) Block();
      if (created) created->hostBlock = record;
      record->blockData = created;
      return 0;
    }
    case CallModeCleanup:
      delete b;
      return 0;
    case CallModeModel:
      if (!b) return 0;
      BindVariables(*b, record->varArea);
      Model(*b, extra);
      record->blockData = object;
      return 0;
    case CallModeCheckSignature:
      return extra && std::strcmp(static_cast<const char*>(extra), Block::signature) == 0 ? 0 : 2;
  }
  if constexpr (HasSetupParameter<Block>) {
    if (!b) return 0;
    switch (mode) {
      case CallModeSetup:
        return EditSetupParameters(*b) ? 1 : 0;
      case CallModeLoadSetupText:
        if (extra) LoadSetupParameters(*b, static_cast<const char*>(extra));
        record->blockData = object;
        return 0;
      case CallModeSaveSetupText:
        SaveSetupParameters(*b);
        return 0;
    }
  }
  return 0;
}

// Runs `action`; an exception of the module's own code stops the host's calculation with a message
// under the caption, and the result is 0. Defined in model_exception_guard.h, which only a module
// with the guard includes: every other module is built without exceptions.
template <class Action>
int32_t ModelExceptionGuard(const char* caption, Action action);

template <class Block, ModelFunction<Block> Model, bool Guarded>
int32_t EntryPoint(uint32_t mode, HostBlockRecord* record, void* extra, const char* caption) {
  void* const object = record->blockData;
  FloatingPointGuard guard;
  if constexpr (Guarded)
    return ModelExceptionGuard(caption, [&] { return RunMode<Block, Model>(mode, record, object, extra); });
  else
    return RunMode<Block, Model>(mode, record, object, extra);
}

}  // namespace vyr

// One module: Block with its model Block##Model, its caption, 520 or 525 services, and whether
// the ModelExceptionGuard is present.
#define VYR_MODULE(Block, caption, serviceCount, guarded)                                         \
  static_assert((serviceCount) == 520 || (serviceCount) == 525);                                  \
  namespace vyr {                                                                                 \
  ServiceAddress hostServiceTable[serviceCount];                                                  \
  }                                                                                               \
  extern "C" int32_t vyrbcppBindServices() {                                                      \
    return vyr::BindServices(vyr::hostServiceTable, serviceCount);                                \
  }                                                                                               \
  extern "C" VYR_MODULE_EXPORT int32_t VYR_STDCALL DllMain(void*, uint32_t reason, void*) {       \
    return vyr::ModuleAttach(reason, caption, vyrbcppBindServices);                               \
  }                                                                                               \
  extern "C" VYR_MODULE_EXPORT int32_t VYR_STDCALL vyrbcppBlockEntryPoint(                        \
      uint32_t mode, vyr::HostBlockRecord* record, void* extra) {                                 \
    return vyr::EntryPoint<vyr::Block, vyr::Block##Model, guarded>(mode, record, extra, caption); \
  }
