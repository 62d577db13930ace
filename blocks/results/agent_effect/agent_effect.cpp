// Reads and writes nothing.
#include "agent_effect.h"

namespace vyr {

void AgentEffectModel(AgentEffect&, void*) {}

}  // namespace vyr
