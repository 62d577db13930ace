// The Windows calls themselves.
#include <windows.h>

#include "platform.h"

namespace vyr::platform {

// A null name asks for the executable that started the process.
void* ExecutableHandle() { return GetModuleHandleA(nullptr); }

// Null when the module has no such export.
ServiceAddress FindExport(void* module, const char* name) {
  return reinterpret_cast<ServiceAddress>(GetProcAddress(static_cast<HMODULE>(module), name));
}

// Returns what MessageBoxA reports, zero on failure.
int32_t ShowMessageBox(const char* text, const char* caption, uint32_t flags) {
  return MessageBoxA(nullptr, text, caption, flags);
}

}  // namespace vyr::platform
