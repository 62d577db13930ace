// The host's own MessageBoxA, which the POSIX stand-in calls for the load-failure message.
#include "host.h"

const bool vyrhost::recordsSystemMessages = true;

extern "C" VYR_HOST_EXPORT int32_t VYR_STDCALL MessageBoxA(void*, const char* text, const char* caption,
                                                           uint32_t flags) {
  vyrhost::Host().systemMessages.push_back({text ? text : "null", caption ? caption : "null", flags});
  return 1;
}
