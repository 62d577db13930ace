// The one integer setup parameter of a block: its dialog and its section of the saved text.
#pragma once
#include <cstdint>

namespace vyr {

// Declared by a block as `static constexpr SetupParameter<Block> setup{&Block::num, "num", label}`.
template <class Block>
struct SetupParameter {
  int32_t Block::*value;
  const char* name;   // in the saved text
  const char* label;  // of the dialog's field
};

template <class Block>
concept HasSetupParameter = requires { Block::setup; };

// Decimal word to int32: blanks, one sign, digits; wraps modulo 2^32; no digits gives 0.
int32_t ParseSetupValue(const char* word);

void SaveSetupParameter(const char* name, int32_t value);
const char* LoadSetupParameter(const char* text, const char* name, int32_t& value);
int32_t EditSetupParameter(const char* label, int32_t& value);

template <class Block>
void SaveSetupParameters(Block& b) {
  SaveSetupParameter(Block::setup.name, b.*Block::setup.value);
}

template <class Block>
const char* LoadSetupParameters(Block& b, const char* text) {
  return LoadSetupParameter(text, Block::setup.name, b.*Block::setup.value);
}

template <class Block>
int32_t EditSetupParameters(Block& b) {
  return EditSetupParameter(Block::setup.label, b.*Block::setup.value);
}

}  // namespace vyr
