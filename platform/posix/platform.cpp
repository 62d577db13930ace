// POSIX stand-ins: the host executable exports the services (-rdynamic) and may export MessageBoxA.
#include "platform.h"

#include <dlfcn.h>

#include <cstdio>

namespace vyr::platform {

void* ExecutableHandle() { return dlopen(nullptr, RTLD_NOW); }

ServiceAddress FindExport(void* module, const char* name) {
  return reinterpret_cast<ServiceAddress>(dlsym(module, name));
}

int32_t ShowMessageBox(const char* text, const char* caption, uint32_t flags) {
  using MessageBoxA = int32_t(VYR_STDCALL*)(void*, const char*, const char*, uint32_t);
  if (void* own = dlsym(RTLD_DEFAULT, "MessageBoxA"))
    return reinterpret_cast<MessageBoxA>(own)(nullptr, text, caption, flags);
  std::fprintf(stderr, "%s: %s\n", caption, text);
  return 1;
}

}  // namespace vyr::platform
