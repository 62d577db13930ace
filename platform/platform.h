// The three Windows calls the framework needs; real on Windows, stand-ins on POSIX.
#pragma once
#include <cstdint>

#include "abi.h"

namespace vyr::platform {

// GetModuleHandleA(NULL): the host executable.
void* ExecutableHandle();

// GetProcAddress: the address the module exports under name, or null.
ServiceAddress FindExport(void* module, const char* name);

// MessageBoxA with no owner window.
int32_t ShowMessageBox(const char* text, const char* caption, uint32_t flags);

}  // namespace vyr::platform
