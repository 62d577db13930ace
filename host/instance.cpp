// A block instance as the host keeps it: its record, its VarArea and the matrices in it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "host.h"
#include "store.h"

#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>  // under AddressSanitizer, poisoning marks the slack unusable
#endif
#ifndef ASAN_POISON_MEMORY_REGION
// Without AddressSanitizer the poisoning calls only evaluate their arguments and do nothing.
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

namespace vyrhost {

const Module& LoadedModule(const std::string& name) {
  static std::map<std::string, std::unique_ptr<Module>> modules;
  // The map keeps each module loaded for the rest of the run; operator[] creates an empty entry on
  // first use.
  std::unique_ptr<Module>& module = modules[name];
  if (!module) module = std::make_unique<Module>(name);
  if (!module->loaded()) {
    std::fprintf(stderr, "cannot load %s\n", name.c_str());
    std::abort();
  }
  return *module;
}

namespace {
// Braces are required; the body must split entirely into S, D, MD and MMD, and anything else
// aborts, so "{SDMD}" gives signal, double, matrix.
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

constexpr size_t slack = 8;

void PoisonSlack(std::vector<unsigned char>& storage) {
  if (storage.empty()) return;
  ASAN_POISON_MEMORY_REGION(storage.data(), slack);
  ASAN_POISON_MEMORY_REGION(storage.data() + storage.size() - slack, slack);
}

// Before the storage is freed or copied.
void UnpoisonSlack(std::vector<unsigned char>& storage) {
  if (!storage.empty()) ASAN_UNPOISON_MEMORY_REGION(storage.data(), storage.size());
}
}  // namespace

BlockInstance::BlockInstance(EntryPoint entry, std::string_view signature)
    : entry_(entry), kinds_(ParseSignature(signature)) {
  // A signal takes one byte and every other kind eight: "{SSDD}" gives offsets 0, 1, 2 and 10.
  int32_t next = 0;
  for (Kind kind : kinds_) {
    offsets_.push_back(next);
    next += kind == Kind::Signal ? 1 : 8;
  }
  Allocate();
  // Allocate has already set record.varArea, so the init call finds the area.
  Call(0);
}

// 8 bytes of slack either side, poisoned, so ASan sees any access outside the variables; the area
// itself starts on an 8-byte boundary.
void BlockInstance::Allocate() {
  // The area ends after its last variable: 10 + 8 = 18 bytes for "{SSDD}".
  const int32_t size = kinds_.empty() ? 0 : offsets_.back() + (kinds_.back() == Kind::Signal ? 1 : 8);
  // The slack keeps 0xEE, while the variables start at zero.
  std::vector<unsigned char> storage(size_t(size) + 2 * slack, 0xEE);
  area_ = storage.data() + slack;
  std::memset(area_, 0, size_t(size));
  // The old storage ends up in the local vector and is freed when it goes out of scope, so its
  // poison is lifted first.
  UnpoisonSlack(storage_);
  storage_.swap(storage);
  PoisonSlack(storage_);
  record.varArea = area_;
  // Each matrix slot is registered at its new address; MoveVarArea unregisters the old addresses
  // before calling this.
  for (size_t k = 0; k < kinds_.size(); ++k)
    if (IsMatrix(kinds_[k])) store::RegisterSlot(Slot(int(k)), kinds_[k] == Kind::MatrixOfMatrices, int(k));
}

void BlockInstance::MoveVarArea() {
  for (size_t k = 0; k < kinds_.size(); ++k)
    if (IsMatrix(kinds_[k])) store::UnregisterSlot(Slot(int(k)));
  const std::vector<unsigned char> old(storage_.begin() + slack, storage_.end() - slack);  // the area alone
  Allocate();  // frees the old area: a module that still writes there is caught by ASan
  // Only the bytes move: matrix slots keep pointing at the same host buffers.
  std::copy(old.begin(), old.end(), area_);
}

BlockInstance::~BlockInstance() {
  // Cleanup runs first, while the matrices still exist for the module to use.
  Call(1);
  for (size_t k = 0; k < kinds_.size(); ++k)
    if (IsMatrix(kinds_[k])) {
      FreeMatrix(Slot(int(k)));
      store::UnregisterSlot(Slot(int(k)));
    }
  UnpoisonSlack(storage_);
}

int32_t BlockInstance::Call(uint32_t mode, const void* extra) {
  // The entry point takes a non-const pointer, so extra loses its const here.
  return entry_(mode, &record, const_cast<void*>(extra));
}

double BlockInstance::Get(int k) const { return FromBits(GetBits(k)); }
void BlockInstance::Set(int k, double value) { SetBits(k, BitsOf(value)); }

// Offsets need not be multiples of 8, so memcpy reads without assuming alignment.
uint64_t BlockInstance::GetBits(int k) const {
  uint64_t bits;
  std::memcpy(&bits, area_ + offsets_[k], 8);
  return bits;
}

void BlockInstance::SetBits(int k, uint64_t bits) { std::memcpy(area_ + offsets_[k], &bits, 8); }

// The slot is the 8 bytes at the variable's offset, so this is meaningful only for matrix kinds.
MatrixSlot* BlockInstance::Slot(int k) { return reinterpret_cast<MatrixSlot*>(area_ + offsets_[k]); }

}  // namespace vyrhost
