// What the block fuzz targets share: the modules loaded once, fuzzer-chosen values, matrices and
// host faults, snapshots of an instance's variables, and one fuzzed run of a block.
#pragma once
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host.h"

namespace vyrfuzz {

using namespace vyrhost;

// Stops the run with a message when an invariant does not hold.
void Expect(bool holds, const char* what);

double Value(FuzzedDataProvider& in);  // special values, small whole numbers or any bits
int32_t Whole(FuzzedDataProvider& in);  // small, negative, huge and the int32 limits

// A variable's state: a signal's byte, a double's bits, a matrix's buffer (its identity), shape and
// element bits, and for a matrix of matrices every inner matrix.
struct Snapshot {
  uint64_t bits = 0;
  const MatrixBuffer* buffer = nullptr;
  int32_t rows = 0, cols = 0;
  std::vector<uint64_t> elements;
  std::vector<Snapshot> inner;

  bool data() const { return buffer != nullptr; }
  uint64_t At(int32_t i, int32_t c) const { return elements[size_t(i) * size_t(cols) + size_t(c)]; }
  double ValueAt(int32_t i, int32_t c) const { return FromBits(At(i, c)); }
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(BlockInstance& block, int k);
std::vector<Snapshot> TakeAll(BlockInstance& block);

// What a run knows when it checks the block's promises.
struct Run {
  BlockInstance& block;
  const std::vector<Snapshot>& before;
  int32_t parameter;  // the setup parameter, where the block has one
};

// A block under test: the variables its model may change, and the shapes it promises when the
// host carries out every request (checked only then).
struct Block {
  const char* name;  // as in modules/deliverables.def
  std::vector<int> written;
  std::function<void(const Run&)> promises;
  const char* parameter = nullptr;       // the setup parameter's name, where the block has one
  int32_t highestParameter = INT32_MAX;  // what the host can hold: a higher one is loaded again, modulo
                                         // highestParameter + 1
};

// A module under test: a deliverable of one of the target's blocks.
struct Subject {
  const char* module;
  const char* signature;
  const Block* block;
};

// One subject for every deliverable of the blocks, with its module name and signature from the list.
std::vector<Subject> SubjectsOf(const std::vector<Block>& blocks);

void LoadAll(const std::vector<Subject>& subjects);  // before fuzzing starts

// The subject whose module name, exactly, the input begins with, followed by a 0 byte; nullptr
// when none.
const Subject* NamedSubject(const uint8_t* data, size_t size, const std::vector<Subject>& subjects);

// One input: its subject, then the subject's variables, its setup parameter, host faults and one
// or two model calls; every variable that the model does not write must be unchanged, bit for
// bit. An input that begins with a subject's module name and a 0 byte runs that subject, so that a
// stored input keeps its module whatever subjects are added; any other input runs the subject its
// last byte picks.
int RunOne(const uint8_t* data, size_t size, const std::vector<Subject>& subjects);

// x86 double to int32: truncation, INT32_MIN for NaN, infinities and out of range.
int32_t Truncate(double value);
bool IsNaN(uint64_t bits);

}  // namespace vyrfuzz

#ifdef VYR_FUZZ_BLOCK_NAMES_ONLY
// fuzz_every_block: the targets' sources built into one program, each giving only its blocks,
// under the name of its source file.
namespace vyrfuzz {
bool AddTarget(const char* source, const std::vector<Block>& blocks);
}
#define VYR_FUZZ_TARGET(blocks)                                               \
  namespace {                                                                 \
  [[maybe_unused]] const bool named = vyrfuzz::AddTarget(__FILE__, blocks()); \
  }
#else
// libFuzzer's two entry points for a target that drives every deliverable of the blocks that
// blocks() returns.
#define VYR_FUZZ_TARGET(blocks)                                                         \
  namespace {                                                                           \
  const std::vector<vyrfuzz::Subject>& Subjects() {                                     \
    static const std::vector<vyrfuzz::Subject> subjects = vyrfuzz::SubjectsOf(blocks()); \
    return subjects;                                                                    \
  }                                                                                     \
  }                                                                                     \
  extern "C" int LLVMFuzzerInitialize(int*, char***) {                                  \
    vyrfuzz::LoadAll(Subjects());                                                       \
    return 0;                                                                           \
  }                                                                                     \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {             \
    return vyrfuzz::RunOne(data, size, Subjects());                                     \
  }
#endif
