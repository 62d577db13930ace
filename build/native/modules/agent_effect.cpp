// agent_effect: generated from modules/deliverables.def
#include "agent_effect.h"
#include "entry_point.h"

VYR_MODULE(AgentEffect, "Эффект для агента.mdl", 520, false)
