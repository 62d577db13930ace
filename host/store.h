// The host's matrix store, shared by the services and the block instances.
#pragma once
#include <string>

#include "host.h"

namespace vyrhost::store {

// A VarArea slot of a live instance: its kind (for a resize while it has no data) and its label.
void RegisterSlot(MatrixSlot* slot, bool matrices, int variable);
void UnregisterSlot(MatrixSlot* slot);

// "#k" for variable k of an instance, "#k[e]" for inner slot e of it, "?" for any other slot.
std::string Label(const MatrixSlot* slot);

bool Resize(MatrixSlot* slot, int32_t rows, int32_t cols, int32_t keep);
bool Copy(MatrixSlot* destination, const MatrixSlot* source);
bool IndexCheck(MatrixSlot* slot, int32_t i, int32_t j, int32_t kind);

}  // namespace vyrhost::store
