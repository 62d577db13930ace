// The model exception guard of the one module that has it: that module is built with exceptions.
#pragma once
#include "entry_point.h"

namespace vyr {

template <class Action>
int32_t ModelExceptionGuard(const char* caption, Action action) {
  try {
    return action();
  } catch (...) {
    host::vyrStopCalc();
    host::vyrMessageBox("Исключение в модели", caption, 0x10);
    return 0;
  }
}

}  // namespace vyr
