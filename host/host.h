// The simulated VYR host: matrices in host memory, the services that blocks call, a loader for
// module files and block instances laid out from a signature. Used by tests and benchmarks only.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "abi.h"

namespace vyrhost {

using vyr::HostBlockRecord;
using vyr::MatrixBuffer;
using vyr::MatrixSlot;
using Table = std::vector<std::vector<double>>;
using BitsTable = std::vector<std::vector<uint64_t>>;

// ---- Matrices in host memory. Every resize allocates a new buffer and frees the old one; in a
// matrix of doubles the elements it adds hold the NaN below until a block writes them. A resize
// to negative dimensions, or to more elements than a 32-bit host could hold, is refused.

inline constexpr uint64_t unwrittenBits = 0x7FF8BAD0BAD0BAD0ull;

void SetMatrix(MatrixSlot* slot, const Table& rows, int32_t cols = -1);  // cols for 0-row tables
void SetMatrixOfMatrices(MatrixSlot* slot, int32_t rows, int32_t cols);  // inner slots without data
void FreeMatrix(MatrixSlot* slot);                                       // no data afterwards
// A header of any rows and cols, negative or beyond memory, followed only by the first elements:
// the values, or held inner slots without data. The index check refuses every element that is not
// there; a copy of such a buffer, or a resize that would keep its elements, is refused; GetMatrix
// fails on it.
void SetClaimedMatrix(MatrixSlot* slot, int32_t rows, int32_t cols, const std::vector<double>& values);
void SetClaimedMatrixOfMatrices(MatrixSlot* slot, int32_t rows, int32_t cols, int32_t held);
MatrixSlot* InnerSlot(MatrixSlot* slot, int32_t e);
bool HasBuffer(const MatrixSlot* slot);
int32_t RowsOf(const MatrixSlot* slot);
int32_t ColsOf(const MatrixSlot* slot);
Table GetMatrix(const MatrixSlot* slot);
// How many buffers, inner ones included, the host holds now: each allocation counts one, each free
// takes one away.
int64_t LiveBuffers();
BitsTable GetBits(const MatrixSlot* slot);
BitsTable BitsOf(const Table& table);
uint64_t BitsOf(double value);
double FromBits(uint64_t bits);

// ---- What the services saw and how they behave. One state per thread.

// This thread's own T. It lives until the process ends: the objects of a thread_local with a
// destructor are freed at thread exit in an order that 32-bit mingw gets wrong.
template <class T>
T& PerThread() {
  static std::mutex lock;
  static std::deque<T> all;
  static thread_local T* mine = nullptr;
  if (!mine) {
    const std::lock_guard<std::mutex> guard(lock);
    mine = &all.emplace_back();
  }
  return *mine;
}

struct Message {
  std::string text;
  std::string caption;
  uint32_t flags;
  bool operator==(const Message&) const = default;
};

struct HostState {
  double hugeValue = 8.5e307;
  bool logging = false;         // record every call in log
  std::vector<std::string> log;  // e.g. "vyrVarArrayIndexCheck(#3, 0, 4, 14, y, 0)"
  std::array<int64_t, 526> calls{};  // by list position
  std::vector<Message> hostMessages;    // vyrMessageBox
  std::vector<Message> systemMessages;  // MessageBoxA, where the host provides it
  // Faults: refuse the next n resizes, copies or index checks; carry out resizes this much smaller.
  // The first fullResizes resizes are carried out as asked; the resize faults start after them.
  int fullResizes = 0;
  int refuseResizes = 0;
  int refuseCopies = 0;
  int refuseChecks = 0;
  int32_t shortRows = 0;
  int32_t shortCols = 0;
  // Every index check first moves the matrix it is asked about to a new buffer of the same shape
  // and contents (and frees the old one), as a resize keeping the elements would.
  bool moveOnCheck = false;
  // When set, called at the start of every index check, before the host moves or answers anything:
  // what a module has stored by then is what the host can see.
  std::function<void()> onIndexCheck;
  // The saved text: the words the writers appended.
  std::vector<std::string> savedWords;
  std::vector<int32_t> savedFlags;
  std::vector<int32_t> readFlags;  // the keyword flag of every vyrGetTextWord call
  // The setup dialog's scripted user.
  bool formAvailable = true;
  bool userConfirms = true;
  int32_t confirmation = 1;  // what the dialog returns when the user confirms
  int32_t userValue = 0;
  int32_t formField = 0;
  int formsDeleted = 0;
  // When set, every service call overwrites this blockData field, as a misbehaving host might.
  void** scribbleOn = nullptr;
  // When set, every service call records the x87 control word and MXCSR as it finds them (MXCSR
  // only where doubles use SSE), and then sets the control word's bits 6-15 (precision and
  // rounding control among them) to those of x87High, and MXCSR's bits 6 and 13-15 (denormals
  // are zero, rounding control, flush to zero) to those of mxcsrModes, where given.
  bool recordFpu = false;
  std::vector<uint16_t> x87Seen;
  std::vector<uint32_t> mxcsrSeen;
  std::optional<uint16_t> x87High;
  std::optional<uint32_t> mxcsrModes;
};

// The MXCSR bits that mxcsrModes sets: denormals are zero, rounding control, flush to zero.
inline constexpr uint32_t mxcsrModeBits = 0xE040;

HostState& Host();
// How many host services are running on this thread: what is allocated meanwhile is the host's.
inline thread_local int serviceDepth = 0;
struct ServiceScope {
  ServiceScope() { ++serviceDepth; }
  ~ServiceScope() { --serviceDepth; }
  ServiceScope(const ServiceScope&) = delete;
  ServiceScope& operator=(const ServiceScope&) = delete;
};
// Whether this host provides MessageBoxA itself and records it (POSIX); on Windows the real one runs.
extern const bool recordsSystemMessages;
int PositionOf(std::string_view service);  // in the list, from 1; 0 when absent
void ResetHost();
int64_t Calls(std::string_view service);  // how often the service was called
int64_t TotalCalls();

// A saved text as the host hands it to a module: words in order; the end reads as empty words.
std::string MakeText(const std::vector<std::string>& words);

// ---- Loading module files from the executable's folder.

// How many allocations the loaded modules have made on this thread through their allocation
// imports; -1 where the host does not see them (POSIX).
int64_t ModuleAllocations();

using EntryPoint = int32_t(VYR_STDCALL*)(uint32_t mode, HostBlockRecord* record, void* extra);

class Module {
 public:
  explicit Module(const std::string& name);  // "payoff7": payoff7.so or payoff7.dll
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  bool loaded() const { return entry_ != nullptr; }
  EntryPoint entry() const { return entry_; }
  // The module's attach notification (POSIX stand-in only: Windows does not export it).
  int32_t DllMain(uint32_t reason);

 private:
  void* handle_ = nullptr;
  EntryPoint entry_ = nullptr;
};

// The module loaded on first use and kept for the whole run; a module that does not load ends the
// process. For programs that drive modules from one thread (benchmarks, fuzzing).
const Module& LoadedModule(const std::string& name);

// ---- One block instance: its host record and its VarArea laid out from the signature.

enum class Kind { Signal, Double, Matrix, MatrixOfMatrices };

class BlockInstance {
 public:
  // Lays out the VarArea (two bytes off an 8-byte boundary from variable 2 on, as the host does)
  // and calls CallModeInit.
  BlockInstance(EntryPoint entry, std::string_view signature);
  BlockInstance(const Module& module, std::string_view signature)
      : BlockInstance(module.entry(), signature) {}
  ~BlockInstance();  // CallModeCleanup, then frees the instance's matrices
  BlockInstance(const BlockInstance&) = delete;
  BlockInstance& operator=(const BlockInstance&) = delete;

  int32_t Call(uint32_t mode, const void* extra = nullptr);
  int32_t Model() { return Call(2); }

  double Get(int k) const;
  void Set(int k, double value);
  uint64_t GetBits(int k) const;
  void SetBits(int k, uint64_t bits);
  uint8_t Signal(int k) const { return area_[offsets_[k]]; }
  MatrixSlot* Slot(int k);
  int32_t Offset(int k) const { return offsets_[k]; }
  int VariableCount() const { return int(kinds_.size()); }
  Kind VariableKind(int k) const { return kinds_[k]; }
  // Moves the VarArea to a new place, as a host may between calls.
  void MoveVarArea();

  HostBlockRecord record{};

 private:
  void Allocate();
  EntryPoint entry_;
  std::vector<Kind> kinds_;
  std::vector<int32_t> offsets_;
  std::vector<unsigned char> storage_;
  unsigned char* area_ = nullptr;
};

}  // namespace vyrhost
