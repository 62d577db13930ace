// On Windows the system's MessageBoxA shows the load-failure message; the host does not see it.
#include "host.h"

const bool vyrhost::recordsSystemMessages = false;
