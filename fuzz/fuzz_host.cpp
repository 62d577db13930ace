// One fuzzed run of a block module in the simulated host, and the pieces it is made of.
#include "fuzz_host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>

#include "deliverables.h"

namespace vyrfuzz {

namespace {

const char* currentModule = "";

const Module& Load(const std::string& name) { return LoadedModule(name); }

constexpr uint64_t specialBits[] = {
    0x0000000000000000,  // +0.0
    0x8000000000000000,  // -0.0
    0x7FF0000000000000,  // +infinity
    0xFFF0000000000000,  // -infinity
    0x7FF8DEADBEEF0001,  // quiet NaN with a payload
    0xFFF80000CAFE0002,  // negative quiet NaN with a payload
    0x7FF0000000000001,  // signalling NaN
    0x0000000000000001,  // smallest subnormal
    0x800FFFFFFFFFFFFF,  // largest negative subnormal
    0x0010000000000000,  // smallest normal
    0x7FEFFFFFFFFFFFFF,  // largest double
    0xFFEFFFFFFFFFFFFF,  // lowest double
};

constexpr double specialValues[] = {
    2147483647.0, 2147483647.9, 2147483648.0, -2147483648.0, -2147483648.9, -2147483649.0,
    1e16,         -1e16,        1e300,        0.5,           -0.5,          0.9,
    1.9,          -1.2,         3.9,          4.6,           1000.0,        8.5e307,
};

std::vector<std::string> Section(const char* name, int32_t value) {
  return {"vyrbcppsetupparameters", "begin", "var", name, std::to_string(value), "end"};
}

std::string SetupText(FuzzedDataProvider& in, const char* name) {
  static const char* const words[] = {"vyrbcppsetupparameters", "begin", "var", "end", "a", "num",
                                      "END", "Begin", "VAR", "", "12abc", "-3", "+4", "3.9", "x1",
                                      " 7", "2147483648", "-2147483649", "4294967297", "99999999999"};
  std::vector<std::string> text;
  if (in.ConsumeBool()) text = Section(name, Whole(in));
  const int extra = in.ConsumeIntegralInRange(0, 8);
  for (int i = 0; i < extra; ++i) {
    const size_t pick = in.ConsumeIntegralInRange<size_t>(0, std::size(words));
    text.insert(text.begin() + in.ConsumeIntegralInRange<size_t>(0, text.size()),
                pick < std::size(words) ? std::string(words[pick]) : in.ConsumeRandomLengthString(12));
  }
  return MakeText(text);
}

void LoadText(BlockInstance& block, const std::string& text) {
  Expect(block.Call(51, text.c_str()) == 0, "CallModeLoadSetupText gives 0");
}

// The parameter as the save mode writes it.
int32_t Saved(BlockInstance& block, const char* name) {
  HostState& host = Host();
  host.savedWords.clear();
  Expect(block.Call(53) == 0, "CallModeSaveSetupText gives 0");
  Expect(host.savedWords.size() == 6 && host.savedWords[3] == name, "the saved section names the parameter");
  return int32_t(std::stol(host.savedWords[4]));
}

// Loads or edits the parameter as the fuzzer chooses, then reads it back through the save mode. A
// value above the highest is then loaded again, brought into range, so that the model runs.
int32_t Setup(FuzzedDataProvider& in, BlockInstance& block, const char* name, int32_t highest) {
  HostState& host = Host();
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 1:
      LoadText(block, SetupText(in, name));
      break;
    case 2: {
      host.formAvailable = in.ConsumeBool();
      host.userConfirms = in.ConsumeBool();
      host.userValue = Whole(in);
      const int32_t confirmed = host.formAvailable && host.userConfirms;
      Expect(block.Call(5) == confirmed, "CallModeSetup gives 1 exactly when the user confirmed");
      break;
    }
  }
  const int32_t value = Saved(block, name);
  if (value <= highest) return value;
  LoadText(block, MakeText(Section(name, value % (highest + 1))));
  return Saved(block, name);
}

Table Cells(FuzzedDataProvider& in, int32_t rows, int32_t cols) {
  Table table(size_t(rows), std::vector<double>(size_t(cols), 0.0));
  for (auto& row : table)
    for (double& cell : row) cell = Value(in);
  return table;
}

// A header that claims rows or columns the buffer does not hold, as a host may keep after a
// refused resize: one of them zero or negative, down to INT32_MIN, over an empty buffer. Their
// product, wrapped to int32 as the blocks count elements, stays small: a block checks every element
// it counts.
void Claim(FuzzedDataProvider& in, MatrixSlot* slot, bool matrices) {
  static constexpr int32_t dims[] = {INT32_MIN, -2, -1, 0, 1, 2, 3, 4};
  int32_t rows = in.PickValueInArray(dims);
  const int32_t cols = in.PickValueInArray(dims);
  if (rows > 0 && cols > 0) rows = -rows;
  if (matrices) SetClaimedMatrixOfMatrices(slot, rows, cols, 0);
  else SetClaimedMatrix(slot, rows, cols, {});
}

// A matrix kept from the call before, without data, with a claimed header, or new: of up to 12 x 12
// doubles, or of up to 3 x 4 inner matrices of doubles filled the same way. Gives whether any
// header was claimed.
bool FillMatrix(FuzzedDataProvider& in, MatrixSlot* slot, bool matrices) {
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
      FreeMatrix(slot);
      return false;
    case 1:
      return false;
    case 2:
      Claim(in, slot, matrices);
      return true;
  }
  if (!matrices) {
    const int32_t rows = in.ConsumeIntegralInRange(0, 12);
    const int32_t cols = in.ConsumeIntegralInRange(0, 12);
    SetMatrix(slot, Cells(in, rows, cols), cols);
    return false;
  }
  const int32_t rows = in.ConsumeIntegralInRange(0, 3);
  const int32_t cols = in.ConsumeIntegralInRange(0, 4);
  SetMatrixOfMatrices(slot, rows, cols);
  bool claimed = false;
  for (int32_t e = 0; e < rows * cols; ++e)
    if (in.ConsumeIntegralInRange(0, 5) != 0) claimed |= FillMatrix(in, InnerSlot(slot, e), false);
  return claimed;
}

// Gives whether any matrix got a claimed header.
bool Fill(FuzzedDataProvider& in, BlockInstance& block) {
  block.record.varArea[0] = in.ConsumeIntegral<uint8_t>();
  block.record.varArea[1] = in.ConsumeIntegral<uint8_t>();
  bool claimed = false;
  for (int k = 2; k < block.VariableCount(); ++k) switch (block.VariableKind(k)) {
      case Kind::Double:
        block.Set(k, Value(in));
        break;
      case Kind::Matrix:
        claimed |= FillMatrix(in, block.Slot(k), false);
        break;
      case Kind::MatrixOfMatrices:
        claimed |= FillMatrix(in, block.Slot(k), true);
        break;
      case Kind::Signal:
        break;
    }
  return claimed;
}

// Refused or short resizes (after some granted ones) and copies, refused index checks; whether
// any was chosen.
bool ChooseFaults(FuzzedDataProvider& in) {
  if (!in.ConsumeBool()) return false;
  HostState& host = Host();
  host.fullResizes = in.ConsumeIntegralInRange(0, 2);
  host.refuseResizes = in.ConsumeIntegralInRange(0, 3);
  host.refuseCopies = in.ConsumeIntegralInRange(0, 2);
  host.refuseChecks = in.ConsumeIntegralInRange(0, 4);
  host.shortRows = in.ConsumeIntegralInRange(0, 2);
  host.shortCols = in.ConsumeIntegralInRange(0, 2);
  return host.refuseResizes || host.refuseCopies || host.refuseChecks || host.shortRows || host.shortCols;
}

void ClearFaults() {
  HostState& host = Host();
  host.fullResizes = host.refuseResizes = host.refuseCopies = host.refuseChecks = 0;
  host.shortRows = host.shortCols = 0;
}

Snapshot TakeMatrix(MatrixSlot* slot, bool matrices) {
  Snapshot s;
  s.buffer = slot->buffer;
  if (!s.buffer) return s;
  s.rows = s.buffer->rows;
  s.cols = s.buffer->cols;
  // A header that claims no rows or columns, or fewer than none, holds nothing.
  const size_t count = s.rows > 0 && s.cols > 0 ? size_t(s.rows) * size_t(s.cols) : 0;
  if (matrices) {
    for (size_t e = 0; e < count; ++e) s.inner.push_back(TakeMatrix(InnerSlot(slot, int32_t(e)), false));
  } else {
    s.elements.resize(count);
    if (count) std::memcpy(s.elements.data(), reinterpret_cast<const unsigned char*>(s.buffer) + 8, 8 * count);
  }
  return s;
}

}  // namespace

// strcmp, which libFuzzer watches, lets the fuzzer learn the other names.
const Subject* NamedSubject(const uint8_t* data, size_t size, const std::vector<Subject>& subjects) {
  if (size == 0 || !std::memchr(data, 0, size)) return nullptr;
  const char* name = reinterpret_cast<const char*>(data);
  for (const Subject& s : subjects)
    if (std::strcmp(name, s.module) == 0) return &s;
  return nullptr;
}

void Expect(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "%s: broken: %s\n", currentModule, what);
  std::abort();
}

double Value(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0:
      return FromBits(in.ConsumeIntegral<uint64_t>());
    case 1:
      return FromBits(in.PickValueInArray(specialBits));
    case 2:
      return in.PickValueInArray(specialValues);
    default:
      return double(in.ConsumeIntegralInRange(-3, 15));
  }
}

int32_t Whole(FuzzedDataProvider& in) {
  static constexpr int32_t special[] = {INT32_MIN, INT32_MIN + 1, -1000000, -1, 0, 1, 2, 3, 100, 4096,
                                        1 << 20, INT32_MAX};
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
      return in.ConsumeIntegral<int32_t>();
    case 1:
      return in.PickValueInArray(special);
    default:
      return in.ConsumeIntegralInRange(-3, 12);
  }
}

Snapshot Take(BlockInstance& block, int k) {
  switch (block.VariableKind(k)) {
    case Kind::Signal: {
      Snapshot s;
      s.bits = block.Signal(k);
      return s;
    }
    case Kind::Double: {
      Snapshot s;
      s.bits = block.GetBits(k);
      return s;
    }
    case Kind::Matrix:
      return TakeMatrix(block.Slot(k), false);
    case Kind::MatrixOfMatrices:
      return TakeMatrix(block.Slot(k), true);
  }
  std::abort();
}

std::vector<Snapshot> TakeAll(BlockInstance& block) {
  std::vector<Snapshot> all;
  for (int k = 0; k < block.VariableCount(); ++k) all.push_back(Take(block, k));
  return all;
}

std::vector<Subject> SubjectsOf(const std::vector<Block>& blocks) {
  std::vector<Subject> subjects;
  for (const Block& block : blocks) {
    const size_t before = subjects.size();
    for (const Deliverable& d : deliverables)
      if (std::strcmp(d.block, block.name) == 0) subjects.push_back({d.name, d.signature, &block});
    currentModule = block.name;
    Expect(subjects.size() > before, "the block has a deliverable in the list");
  }
  return subjects;
}

void LoadAll(const std::vector<Subject>& subjects) {
  for (const Subject& s : subjects) Load(s.module);
}

int RunOne(const uint8_t* data, size_t size, const std::vector<Subject>& subjects) {
  const Subject* named = NamedSubject(data, size, subjects);
  size_t skip = 0;
  if (named) {
    skip = std::strlen(named->module) + 1;
  } else if (size > 0) {
    named = &subjects[data[size - 1] % subjects.size()];
    --size;
  } else {
    named = &subjects[0];
  }
  const Subject& subject = *named;
  FuzzedDataProvider in(data + skip, size - skip);
  const Block& promised = *subject.block;
  currentModule = subject.module;
  ResetHost();
  BlockInstance block(Load(subject.module), subject.signature);
  Expect(block.record.blockData != nullptr, "CallModeInit creates the block's object");
  const int32_t parameter =
      promised.parameter ? Setup(in, block, promised.parameter, promised.highestParameter) : 0;

  // The promises hold for the shapes a host gives when it carries out every request; a claimed
  // header, even one kept from the call before, is not one of them.
  bool claimed = false;
  const int calls = in.ConsumeIntegralInRange(1, 2);
  for (int call = 0; call < calls; ++call) {
    claimed |= Fill(in, block);
    const bool faults = ChooseFaults(in);
    const std::vector<Snapshot> before = TakeAll(block);
    Expect(block.Model() == 0, "CallModeModel gives 0");
    ClearFaults();
    const std::vector<Snapshot> after = TakeAll(block);
    for (int k = 0; k < block.VariableCount(); ++k) {
      const std::vector<int>& written = promised.written;
      const bool writes = std::find(written.begin(), written.end(), k) != written.end();
      if (!writes) Expect(after[size_t(k)] == before[size_t(k)], "a variable the model only reads is unchanged");
    }
    if (!faults && !claimed && promised.promises) promised.promises(Run{block, before, parameter});
  }
  Expect(block.Call(4, subject.signature) == 0, "the block's own signature is accepted");
  return 0;
}

int32_t Truncate(double value) {
  if (std::isnan(value) || value <= -2147483649.0 || value >= 2147483648.0) return INT32_MIN;
  return int32_t(value);
}

bool IsNaN(uint64_t bits) { return std::isnan(FromBits(bits)); }

}  // namespace vyrfuzz
