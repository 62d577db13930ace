// The host's own MessageBoxA, which the POSIX stand-in calls for the load-failure message. A host
// built with VYR_HOST_WITHOUT_MESSAGE_BOX exports none: the stand-in then writes a line to stderr.
#include "host.h"

#ifdef VYR_HOST_WITHOUT_MESSAGE_BOX

const bool vyrhost::recordsSystemMessages = false;

#else

const bool vyrhost::recordsSystemMessages = true;

extern "C" VYR_HOST_EXPORT int32_t VYR_STDCALL MessageBoxA(void*, const char* text, const char* caption,
                                                           uint32_t flags) {
  vyrhost::Host().systemMessages.push_back({text ? text : "null", caption ? caption : "null", flags});
  return 1;
}

#endif
