// Binding the host services by name at process attach, the load-failure message, HugeValue.
#include "attach.h"

#include <cstring>

#include "host_services.h"
#include "platform.h"

namespace vyr {

// Stays 0.0 until an attach binds every service and fetches the host's value, so a refused load
// leaves it at zero.
double HugeValue = 0.0;

namespace {
constexpr uint32_t processDetach = 0, processAttach = 1;
constexpr uint32_t iconError = 0x10;
constexpr const char* loadFailureMessage =
    "Невозможно получить доступ к сервисным функциям VYR. Возможно, версия VYR слишком старая. "
    "Попробуйте вручную перекомпилировать все автокомпилируемые модели.";
}  // namespace

int32_t BindServices(ServiceAddress* table, int32_t count) {
  void* executable = platform::ExecutableHandle();
  bool allFound = true;
  for (int32_t k = 0; k < count; ++k) {
    table[k] = platform::FindExport(executable, serviceNames[k]);
    // A miss leaves a null slot but the loop goes on, so every slot gets written.
    allFound = allFound && table[k] != nullptr;
  }
  return allFound ? 1 : 0;
}

int32_t ModuleAttach(uint32_t reason, const char* caption, int32_t (*bind)()) {
  static_assert(processDetach != processAttach);
  if (reason != processAttach) return 1;
  // Returning 0 refuses the load, after the message under the module's caption.
  if (!bind()) {
    platform::ShowMessageBox(loadFailureMessage, caption, iconError);
    return 0;
  }
  host::vyrGetHugeDouble(&HugeValue);
  return 1;
}

extern "C" int32_t ResetToHugeValue(void* record) {
  int32_t code;
  // memcpy reads and writes at byte offsets, so the record needs no alignment.
  std::memcpy(&code, record, sizeof code);
  static constexpr double zero = 0.0;
  // Code 4 writes 0.0 from a static, since memcpy needs an address.
  std::memcpy(static_cast<unsigned char*>(record) + 24, code == 4 ? &zero : &HugeValue, 8);
  return 1;
}

}  // namespace vyr
