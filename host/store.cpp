// Matrices in host memory with the exact MatrixBuffer layout; a tagged header before each buffer
// tells matrices of matrices apart, counts the elements that really follow and catches stray
// buffer pointers.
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
  int64_t held;  // elements that follow: rows x cols, unless a test set a header that claims more
};

// The most elements a resize gives: a bigger buffer would not fit the 2 GiB of a 32-bit host.
constexpr int64_t maxElements = (int64_t{1} << 28) - 1;

struct Registered {
  MatrixSlot* slot;
  bool matrices;
  int variable;
};

struct Store {
  std::vector<Registered> slots;
  std::set<const MatrixBuffer*> matrixOfMatrices;
  int64_t live = 0;  // buffers allocated and not yet freed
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

// Rows x cols exactly, or -1 when either is negative.
int64_t Count(int32_t rows, int32_t cols) { return rows < 0 || cols < 0 ? -1 : int64_t{rows} * cols; }

MatrixBuffer* Allocate(int32_t rows, int32_t cols, bool matrices, int64_t held) {
  if (held < 0 || held > maxElements) Fail("a buffer too large for the host");
  auto* header = static_cast<Header*>(std::calloc(1, sizeof(Header) + 8 + 8 * size_t(held)));
  if (!header) Fail("out of memory");
  header->magic = bufferMagic;
  header->matrices = matrices;
  header->held = held;
  auto* buffer = reinterpret_cast<MatrixBuffer*>(header + 1);
  buffer->rows = rows;
  buffer->cols = cols;
  if (matrices) TheStore().matrixOfMatrices.insert(buffer);
  ++TheStore().live;
  return buffer;
}

MatrixSlot* SlotAt(MatrixBuffer* buffer, int64_t e) {
  return reinterpret_cast<MatrixSlot*>(Elements(buffer) + 8 * e);
}

int64_t Held(const MatrixBuffer* buffer) { return HeaderOf(buffer)->held; }

// Whether the buffer, and every inner buffer, holds all that its header claims.
bool Whole(const MatrixBuffer* buffer) {
  if (!buffer) return true;
  const int64_t held = Held(buffer);
  if (held != Count(buffer->rows, buffer->cols)) return false;
  if (HeaderOf(buffer)->matrices) {
    auto* outer = const_cast<MatrixBuffer*>(buffer);
    for (int64_t e = 0; e < held; ++e)
      if (!Whole(SlotAt(outer, e)->buffer)) return false;
  }
  return true;
}

void Release(MatrixBuffer* buffer) {
  if (!buffer) return;
  Header* header = HeaderOf(buffer);
  if (header->matrices) {
    for (int64_t e = 0; e < header->held; ++e) Release(SlotAt(buffer, e)->buffer);
    TheStore().matrixOfMatrices.erase(buffer);
  }
  header->magic = 0;
  std::free(header);
  --TheStore().live;
}

// Of a whole buffer only.
MatrixBuffer* DeepCopy(const MatrixBuffer* source) {
  if (!source) return nullptr;
  const bool matrices = HeaderOf(source)->matrices;
  const int64_t count = Held(source);
  MatrixBuffer* copy = Allocate(source->rows, source->cols, matrices, count);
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
    const int64_t count = Held(buffer);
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

namespace {

// The resize itself, without the host's faults.
bool Reallocate(MatrixSlot* slot, int32_t rows, int32_t cols, int32_t keep) {
  const int64_t count = Count(rows, cols);
  if (count > maxElements) return false;
  MatrixBuffer* old = slot->buffer;
  if (keep == 1 && !Whole(old)) return false;  // what the header claims is not there to keep
  const bool matrices = old ? HeaderOf(old)->matrices != 0 : TakesMatrices(slot);
  MatrixBuffer* fresh = Allocate(rows, cols, matrices, count);
  if (!matrices) {
    // Elements the resize adds hold a marker, so a block that reads one before writing it shows.
    for (int64_t e = 0; e < count; ++e) std::memcpy(SlotAt(fresh, e), &unwritten, 8);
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

}  // namespace

bool Resize(MatrixSlot* slot, int32_t rows, int32_t cols, int32_t keep) {
  HostState& host = Host();
  if (host.fullResizes > 0) {  // carried out as asked: the faults wait for the resizes after it
    --host.fullResizes;
    return rows >= 0 && cols >= 0 && Reallocate(slot, rows, cols, keep);
  }
  if (host.refuseResizes > 0) {
    --host.refuseResizes;
    return false;
  }
  if (rows < 0 || cols < 0) return false;
  rows = int32_t(std::max<int64_t>(0, int64_t{rows} - host.shortRows));
  cols = int32_t(std::max<int64_t>(0, int64_t{cols} - host.shortCols));
  return Reallocate(slot, rows, cols, keep);
}

bool Copy(MatrixSlot* destination, const MatrixSlot* source) {
  HostState& host = Host();
  if (host.refuseCopies > 0) {
    --host.refuseCopies;
    return false;
  }
  if (destination == source) return true;
  if (!Whole(source->buffer)) return false;  // what the header claims is not there to copy
  MatrixBuffer* copy = DeepCopy(source->buffer);
  Release(destination->buffer);
  destination->buffer = copy;
  return true;
}

bool IndexCheck(MatrixSlot* slot, int32_t i, int32_t j, int32_t kind) {
  HostState& host = Host();
  if (host.moveOnCheck && slot->buffer && Whole(slot->buffer))  // not a header that claims more
    Reallocate(slot, slot->buffer->rows, slot->buffer->cols, 1);
  if (host.refuseChecks > 0) {
    --host.refuseChecks;
    return false;
  }
  // Only elements that are there pass, whatever the header claims.
  const MatrixBuffer* buffer = slot->buffer;
  if (!buffer) return false;
  const int64_t held = Held(buffer);
  if (kind == 14)
    return i >= 0 && i < buffer->rows && j >= 0 && j < buffer->cols && int64_t{i} * buffer->cols + j < held;
  if (kind == 15) return j == 1 && i >= 0 && int64_t{i} < Count(buffer->rows, buffer->cols) && i < held;
  Fail("index check of an unknown kind");
}

}  // namespace store

void SetMatrix(MatrixSlot* slot, const Table& rows, int32_t cols) {
  const int32_t r = int32_t(rows.size());
  const int32_t c = rows.empty() ? std::max(cols, 0) : int32_t(rows[0].size());
  MatrixBuffer* buffer = Allocate(r, c, false, Count(r, c));
  for (int32_t i = 0; i < r; ++i) {
    if (int32_t(rows[i].size()) != c) Fail("ragged table");
    if (c > 0) std::memcpy(Elements(buffer) + 8 * int64_t(i) * c, rows[i].data(), 8 * size_t(c));
  }
  Release(slot->buffer);
  slot->buffer = buffer;
}

void SetMatrixOfMatrices(MatrixSlot* slot, int32_t rows, int32_t cols) {
  MatrixBuffer* buffer = Allocate(rows, cols, true, Count(rows, cols));
  Release(slot->buffer);
  slot->buffer = buffer;
}

// The values, then nothing: held elements must not outnumber what the header claims.
void SetClaimedMatrix(MatrixSlot* slot, int32_t rows, int32_t cols, const std::vector<double>& values) {
  const int64_t held = int64_t(values.size());
  if (held > std::max<int64_t>(Count(rows, cols), 0)) Fail("more values than the header claims");
  MatrixBuffer* buffer = Allocate(rows, cols, false, held);
  if (held > 0) std::memcpy(Elements(buffer), values.data(), 8 * size_t(held));
  Release(slot->buffer);
  slot->buffer = buffer;
}

void SetClaimedMatrixOfMatrices(MatrixSlot* slot, int32_t rows, int32_t cols, int32_t held) {
  if (held < 0 || held > std::max<int64_t>(Count(rows, cols), 0))
    Fail("more inner slots than the header claims");
  MatrixBuffer* buffer = Allocate(rows, cols, true, held);
  Release(slot->buffer);
  slot->buffer = buffer;
}

void FreeMatrix(MatrixSlot* slot) {
  Release(slot->buffer);
  slot->buffer = nullptr;
}

MatrixSlot* InnerSlot(MatrixSlot* slot, int32_t e) {
  MatrixBuffer* buffer = slot->buffer;
  if (!buffer || !HeaderOf(buffer)->matrices || e < 0 || e >= Held(buffer)) Fail("no such inner slot");
  return SlotAt(buffer, e);
}

int64_t LiveBuffers() { return TheStore().live; }

bool HasBuffer(const MatrixSlot* slot) { return slot->buffer != nullptr; }
int32_t RowsOf(const MatrixSlot* slot) { return slot->buffer ? slot->buffer->rows : 0; }
int32_t ColsOf(const MatrixSlot* slot) { return slot->buffer ? slot->buffer->cols : 0; }

Table GetMatrix(const MatrixSlot* slot) {
  Table table;
  MatrixBuffer* buffer = slot->buffer;
  if (!buffer) return table;
  if (HeaderOf(buffer)->matrices) Fail("GetMatrix of a matrix of matrices");
  if (!Whole(buffer)) Fail("GetMatrix of a buffer that claims more than it holds");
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
