// Loading a module with the Windows loader, which runs its DllMain.
#include <windows.h>

#include <cstdio>
#include <string>

#include "host.h"

namespace vyrhost {

Module::Module(const std::string& name) {
  const std::string file = name + ".dll";  // found in the executable's folder
  handle_ = LoadLibraryA(file.c_str());
  if (!handle_) return;
  FARPROC entry = GetProcAddress(static_cast<HMODULE>(handle_), "vyrbcppBlockEntryPoint");
  entry_ = reinterpret_cast<EntryPoint>(reinterpret_cast<void (*)()>(entry));
}

Module::~Module() {
  if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
}

// Windows calls DllMain itself and the module does not export it.
int32_t Module::DllMain(uint32_t) { return -1; }

}  // namespace vyrhost
