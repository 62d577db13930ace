// The host records MessageBoxA where it can reach every caller: on 32-bit Windows it takes USER32's
// export, which the modules it loads later bind, and routes its own import. On 64-bit Windows an
// export cannot reach the host's code; there the system's MessageBoxA runs and the host does not see it.
#include "host.h"
#include "pe_windows.h"

namespace {

int32_t VYR_STDCALL RecordMessageBox(void*, const char* text, const char* caption, uint32_t flags) {
  vyrhost::Host().systemMessages.push_back({text ? text : "null", caption ? caption : "null", flags});
  return 1;  // OK
}

bool RecordMessageBoxes() {
  if (sizeof(void*) != 4) return false;
  HMODULE user32 = LoadLibraryA("user32.dll");
  const void* recorder = reinterpret_cast<const void*>(&RecordMessageBox);
  if (!user32 || !vyrhost::pe::TakeExport(user32, "MessageBoxA", recorder)) return false;
  vyrhost::pe::RouteImport(GetModuleHandleA(nullptr), "user32.dll", "MessageBoxA", recorder);
  return true;
}

}  // namespace

// Before main, so before any module is loaded.
const bool vyrhost::recordsSystemMessages = RecordMessageBoxes();
