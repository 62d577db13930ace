// A block instance as the host keeps it: its record, its VarArea and the matrices in it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host.h"
#include "store.h"

namespace vyrhost {

namespace {
std::vector<Kind> ParseSignature(std::string_view signature) {
  std::vector<Kind> kinds;
  if (signature.size() < 2 || signature.front() != '{' || signature.back() != '}') std::abort();
  for (std::string_view s = signature.substr(1, signature.size() - 2); !s.empty();) {
    if (s.starts_with("S")) kinds.push_back(Kind::Signal), s.remove_prefix(1);
    else if (s.starts_with("D")) kinds.push_back(Kind::Double), s.remove_prefix(1);
    else if (s.starts_with("MD")) kinds.push_back(Kind::Matrix), s.remove_prefix(2);
    else if (s.starts_with("MMD")) kinds.push_back(Kind::MatrixOfMatrices), s.remove_prefix(3);
    else std::abort();
  }
  return kinds;
}

bool IsMatrix(Kind kind) { return kind == Kind::Matrix || kind == Kind::MatrixOfMatrices; }
}  // namespace

BlockInstance::BlockInstance(EntryPoint entry, std::string_view signature)
    : entry_(entry), kinds_(ParseSignature(signature)) {
  int32_t next = 0;
  for (Kind kind : kinds_) {
    offsets_.push_back(next);
    next += kind == Kind::Signal ? 1 : 8;
  }
  Allocate();
  Call(0);
}

// 8 bytes of slack either side so ASan sees reads outside the variables; the area itself starts on
// an 8-byte boundary.
void BlockInstance::Allocate() {
  const int32_t size = kinds_.empty() ? 0 : offsets_.back() + (kinds_.back() == Kind::Signal ? 1 : 8);
  std::vector<unsigned char> storage(size_t(size) + 16, 0xEE);
  area_ = storage.data() + 8;
  std::memset(area_, 0, size_t(size));
  storage_.swap(storage);
  record.varArea = area_;
  for (size_t k = 0; k < kinds_.size(); ++k)
    if (IsMatrix(kinds_[k])) store::RegisterSlot(Slot(int(k)), kinds_[k] == Kind::MatrixOfMatrices, int(k));
}

void BlockInstance::MoveVarArea() {
  for (size_t k = 0; k < kinds_.size(); ++k)
    if (IsMatrix(kinds_[k])) store::UnregisterSlot(Slot(int(k)));
  const std::vector<unsigned char> old = storage_;
  Allocate();  // frees the old area: a module that still writes there is caught by ASan
  std::memcpy(area_, old.data() + 8, old.size() - 16);
}

BlockInstance::~BlockInstance() {
  Call(1);
  for (size_t k = 0; k < kinds_.size(); ++k)
    if (IsMatrix(kinds_[k])) {
      FreeMatrix(Slot(int(k)));
      store::UnregisterSlot(Slot(int(k)));
    }
}

int32_t BlockInstance::Call(uint32_t mode, const void* extra) {
  return entry_(mode, &record, const_cast<void*>(extra));
}

double BlockInstance::Get(int k) const { return FromBits(GetBits(k)); }
void BlockInstance::Set(int k, double value) { SetBits(k, BitsOf(value)); }

uint64_t BlockInstance::GetBits(int k) const {
  uint64_t bits;
  std::memcpy(&bits, area_ + offsets_[k], 8);
  return bits;
}

void BlockInstance::SetBits(int k, uint64_t bits) { std::memcpy(area_ + offsets_[k], &bits, 8); }

MatrixSlot* BlockInstance::Slot(int k) { return reinterpret_cast<MatrixSlot*>(area_ + offsets_[k]); }

}  // namespace vyrhost
