// Loading a module with the Windows loader, which runs its DllMain. The module's allocation
// functions from msvcrt are then routed through counters, so that a test sees what it allocates.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "host.h"
#include "pe_windows.h"

namespace vyrhost {

namespace {

thread_local int64_t allocations = 0;

void* __cdecl CountedMalloc(size_t size) {
  ++allocations;
  return std::malloc(size);
}

void* __cdecl CountedCalloc(size_t count, size_t size) {
  ++allocations;
  return std::calloc(count, size);
}

void* __cdecl CountedRealloc(void* old, size_t size) {
  ++allocations;
  return std::realloc(old, size);
}

void CountAllocations(HMODULE module) {
  pe::RouteImport(module, "msvcrt.dll", "malloc", reinterpret_cast<const void*>(&CountedMalloc));
  pe::RouteImport(module, "msvcrt.dll", "calloc", reinterpret_cast<const void*>(&CountedCalloc));
  pe::RouteImport(module, "msvcrt.dll", "realloc", reinterpret_cast<const void*>(&CountedRealloc));
}

}  // namespace

int64_t ModuleAllocations() { return allocations; }

Module::Module(const std::string& name) {
  const std::string file = name + ".dll";  // found in the executable's folder
  handle_ = LoadLibraryA(file.c_str());
  if (!handle_) return;
  CountAllocations(static_cast<HMODULE>(handle_));
  FARPROC entry = GetProcAddress(static_cast<HMODULE>(handle_), "vyrbcppBlockEntryPoint");
  entry_ = reinterpret_cast<EntryPoint>(reinterpret_cast<void (*)()>(entry));
}

Module::~Module() {
  if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
}

// Windows calls DllMain itself and the module does not export it.
int32_t Module::DllMain(uint32_t) { return -1; }

}  // namespace vyrhost
