// Binding the host services by name at process attach, the load-failure message, HugeValue.
#pragma once
#include "abi.h"

namespace vyr {

// The host's huge double, fetched at a successful attach.
extern double HugeValue;

// Looks up every name of the list in the host executable, in order, even after a miss;
// 1 when all were found.
int32_t BindServices(ServiceAddress* table, int32_t count);

// DllMain by reason code: process attach binds and may refuse the load; everything else is 1.
int32_t ModuleAttach(uint32_t reason, const char* caption, int32_t (*bind)());

// Code 4 in the record's first int32 zeroes the double at byte 24, any other code sets HugeValue.
extern "C" int32_t ResetToHugeValue(void* record);

}  // namespace vyr
