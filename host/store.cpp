// Matrices in host memory with the exact MatrixBuffer layout; a tagged header before each buffer
// tells matrices of matrices apart and catches stray buffer pointers.
#include "store.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

namespace vyrhost {

namespace {

constexpr uint32_t bufferMagic = 0x56595242;
constexpr uint64_t unwritten = unwrittenBits;

struct Header {
  uint32_t magic;
  uint32_t matrices;
  uint64_t reserved;
};

struct Registered {
  MatrixSlot* slot;
  bool matrices;
  int variable;
};

struct Store {
  std::vector<Registered> slots;
  std::set<const MatrixBuffer*> matrixOfMatrices;
};

Store& TheStore() { return PerThread<Store>(); }

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "simulated host: %s\n", what);
  std::abort();
}

Header* HeaderOf(const MatrixBuffer* buffer) {
  auto* header = reinterpret_cast<Header*>(const_cast<MatrixBuffer*>(buffer)) - 1;
  if (header->magic != bufferMagic) Fail("a slot holds a buffer the host did not allocate");
  return header;
}

unsigned char* Elements(MatrixBuffer* buffer) { return reinterpret_cast<unsigned char*>(buffer) + 8; }

MatrixBuffer* Allocate(int32_t rows, int32_t cols, bool matrices) {
  const size_t count = size_t(rows) * size_t(cols);
  auto* header = static_cast<Header*>(std::calloc(1, sizeof(Header) + 8 + 8 * count));
  if (!header) Fail("out of memory");
  header->magic = bufferMagic;
  header->matrices = matrices;
  auto* buffer = reinterpret_cast<MatrixBuffer*>(header + 1);
  buffer->rows = rows;
  buffer->cols = cols;
  if (matrices) TheStore().matrixOfMatrices.insert(buffer);
  return buffer;
}

MatrixSlot* SlotAt(MatrixBuffer* buffer, int64_t e) {
  return reinterpret_cast<MatrixSlot*>(Elements(buffer) + 8 * e);
}

void Release(MatrixBuffer* buffer) {
  if (!buffer) return;
  Header* header = HeaderOf(buffer);
  if (header->matrices) {
    for (int64_t e = 0; e < int64_t(buffer->rows) * buffer->cols; ++e) Release(SlotAt(buffer, e)->buffer);
    TheStore().matrixOfMatrices.erase(buffer);
  }
  header->magic = 0;
  std::free(header);
}

MatrixBuffer* DeepCopy(const MatrixBuffer* source) {
  if (!source) return nullptr;
  const bool matrices = HeaderOf(source)->matrices;
  MatrixBuffer* copy = Allocate(source->rows, source->cols, matrices);
  const int64_t count = int64_t(source->rows) * source->cols;
  auto* from = const_cast<MatrixBuffer*>(source);
  if (matrices) {
    for (int64_t e = 0; e < count; ++e) SlotAt(copy, e)->buffer = DeepCopy(SlotAt(from, e)->buffer);
  } else {
    std::memcpy(Elements(copy), Elements(from), size_t(8 * count));
  }
  return copy;
}

// The outer buffer and index of an inner slot, if the slot lies in a live matrix of matrices.
std::pair<const MatrixBuffer*, int64_t> Outer(const MatrixSlot* slot) {
  for (const MatrixBuffer* buffer : TheStore().matrixOfMatrices) {
    auto* first = reinterpret_cast<const unsigned char*>(buffer) + 8;
    auto* at = reinterpret_cast<const unsigned char*>(slot);
    const int64_t count = int64_t(buffer->rows) * buffer->cols;
    if (at >= first && at < first + 8 * count && (at - first) % 8 == 0) return {buffer, (at - first) / 8};
  }
  return {nullptr, 0};
}

const Registered* Find(const MatrixSlot* slot) {
  for (const Registered& r : TheStore().slots)
    if (r.slot == slot) return &r;
  return nullptr;
}

// Whether a slot without a buffer takes matrices; aborts on a slot the host does not own.
bool TakesMatrices(const MatrixSlot* slot) {
  if (const Registered* r = Find(slot)) return r->matrices;
  if (Outer(slot).first) return false;
  Fail("a service was asked to change a slot the host does not own");
}

}  // namespace

namespace store {

void RegisterSlot(MatrixSlot* slot, bool matrices, int variable) {
  TheStore().slots.push_back({slot, matrices, variable});
}

void UnregisterSlot(MatrixSlot* slot) {
  auto& slots = TheStore().slots;
  slots.erase(std::remove_if(slots.begin(), slots.end(), [&](const Registered& r) { return r.slot == slot; }),
              slots.end());
}

// Built by appending: GCC 12 at -O3 takes "#" + a string for an overlapping copy (-Wrestrict).
std::string Label(const MatrixSlot* slot) {
  std::string label = "#";
  if (const Registered* r = Find(slot)) return label += std::to_string(r->variable);
  auto [outer, e] = Outer(slot);
  for (const Registered& r : TheStore().slots)
    if (outer && r.slot->buffer == outer) return label += std::to_string(r.variable) + "[" + std::to_string(e) + "]";
  return "?";
}

bool Resize(MatrixSlot* slot, int32_t rows, int32_t cols, int32_t keep) {
  HostState& host = Host();
  if (host.refuseResizes > 0) {
    --host.refuseResizes;
    return false;
  }
  if (rows < 0 || cols < 0) return false;
  rows = std::max(0, rows - host.shortRows);
  cols = std::max(0, cols - host.shortCols);
  MatrixBuffer* old = slot->buffer;
  const bool matrices = old ? HeaderOf(old)->matrices != 0 : TakesMatrices(slot);
  MatrixBuffer* fresh = Allocate(rows, cols, matrices);
  if (!matrices) {
    // Elements the resize adds hold a marker, so a block that reads one before writing it shows.
    for (int64_t e = 0; e < int64_t(rows) * cols; ++e) std::memcpy(SlotAt(fresh, e), &unwritten, 8);
  }
  if (old && keep == 1) {
    for (int32_t i = 0; i < std::min(rows, old->rows); ++i)
      for (int32_t c = 0; c < std::min(cols, old->cols); ++c) {
        MatrixSlot* from = SlotAt(old, int64_t(i) * old->cols + c);
        std::memcpy(SlotAt(fresh, int64_t(i) * cols + c), from, 8);
        if (matrices) from->buffer = nullptr;  // moved, not freed with the old buffer
      }
  }
  Release(old);
  slot->buffer = fresh;
  return true;
}

bool Copy(MatrixSlot* destination, const MatrixSlot* source) {
  HostState& host = Host();
  if (host.refuseCopies > 0) {
    --host.refuseCopies;
    return false;
  }
  if (destination == source) return true;
  MatrixBuffer* copy = DeepCopy(source->buffer);
  Release(destination->buffer);
  destination->buffer = copy;
  return true;
}

bool IndexCheck(const MatrixSlot* slot, int32_t i, int32_t j, int32_t kind) {
  HostState& host = Host();
  if (host.refuseChecks > 0) {
    --host.refuseChecks;
    return false;
  }
  const MatrixBuffer* buffer = slot->buffer;
  if (kind == 14) return buffer && i >= 0 && i < buffer->rows && j >= 0 && j < buffer->cols;
  if (kind == 15) return buffer && j == 1 && i >= 0 && int64_t(i) < int64_t(buffer->rows) * buffer->cols;
  Fail("index check of an unknown kind");
}

}  // namespace store

void SetMatrix(MatrixSlot* slot, const Table& rows, int32_t cols) {
  const int32_t r = int32_t(rows.size());
  const int32_t c = rows.empty() ? std::max(cols, 0) : int32_t(rows[0].size());
  MatrixBuffer* buffer = Allocate(r, c, false);
  for (int32_t i = 0; i < r; ++i) {
    if (int32_t(rows[i].size()) != c) Fail("ragged table");
    if (c > 0) std::memcpy(Elements(buffer) + 8 * int64_t(i) * c, rows[i].data(), 8 * size_t(c));
  }
  Release(slot->buffer);
  slot->buffer = buffer;
}

void SetMatrixOfMatrices(MatrixSlot* slot, int32_t rows, int32_t cols) {
  MatrixBuffer* buffer = Allocate(rows, cols, true);
  Release(slot->buffer);
  slot->buffer = buffer;
}

void FreeMatrix(MatrixSlot* slot) {
  Release(slot->buffer);
  slot->buffer = nullptr;
}

MatrixSlot* InnerSlot(MatrixSlot* slot, int32_t e) {
  MatrixBuffer* buffer = slot->buffer;
  if (!buffer || !HeaderOf(buffer)->matrices || e < 0 || e >= buffer->rows * buffer->cols)
    Fail("no such inner slot");
  return SlotAt(buffer, e);
}

bool HasBuffer(const MatrixSlot* slot) { return slot->buffer != nullptr; }
int32_t RowsOf(const MatrixSlot* slot) { return slot->buffer ? slot->buffer->rows : 0; }
int32_t ColsOf(const MatrixSlot* slot) { return slot->buffer ? slot->buffer->cols : 0; }

Table GetMatrix(const MatrixSlot* slot) {
  Table table;
  MatrixBuffer* buffer = slot->buffer;
  if (!buffer) return table;
  if (HeaderOf(buffer)->matrices) Fail("GetMatrix of a matrix of matrices");
  for (int32_t i = 0; i < buffer->rows; ++i) {
    table.emplace_back(size_t(buffer->cols));
    if (buffer->cols > 0)
      std::memcpy(table.back().data(), Elements(buffer) + 8 * int64_t(i) * buffer->cols, 8 * size_t(buffer->cols));
  }
  return table;
}

uint64_t BitsOf(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  return bits;
}

double FromBits(uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}

BitsTable BitsOf(const Table& table) {
  BitsTable bits;
  for (const auto& row : table) {
    bits.emplace_back(row.size());
    if (!row.empty()) std::memcpy(bits.back().data(), row.data(), 8 * row.size());
  }
  return bits;
}

BitsTable GetBits(const MatrixSlot* slot) { return BitsOf(GetMatrix(slot)); }

}  // namespace vyrhost
