// The variable records of a block's data object: each points at its variable in the host's VarArea.
#pragma once
#include <bit>
#include <cstdint>
#include <type_traits>

#include "host_services.h"

namespace vyr {

// A double in host memory (a VarArea variable or a matrix element), read and written as its
// 8 bytes: nothing in host memory is promised to be aligned. The 8 bytes go as one packed 64-bit
// integer, not char by char, so the compiler knows that an element store leaves records, slots
// and buffer headers alone and keeps them in registers across it. Module code reaches doubles in
// host memory (and a failed access's scratch) only this way.
class DoubleRef {
 public:
  explicit DoubleRef(unsigned char* bytes) : bytes_(reinterpret_cast<Bits*>(bytes)) {}
  DoubleRef(const DoubleRef&) = default;
  operator double() const {
    const uint64_t bits = bytes_->value;  // a copy: no reference binds to the packed member
    return std::bit_cast<double>(bits);
  }
  DoubleRef& operator=(double value) {
    bytes_->value = std::bit_cast<uint64_t>(value);
    return *this;
  }
  // A value that is only moved keeps its bits (NaN payloads, -0.0): no floating-point load.
  DoubleRef& operator=(const DoubleRef& other) {
    bytes_->value = other.bytes_->value;
    return *this;
  }

 protected:
  bool RefersTo(const void* bytes) const { return bytes_ == bytes; }

 private:
  struct __attribute__((packed)) Bits {
    uint64_t value;
  };
  Bits* bytes_;
};

// Base record. Records are never copied or assigned as a whole.
class vyrbcppVar {
 public:
  vyrbcppVar() = default;
  vyrbcppVar(const vyrbcppVar&) = delete;
  vyrbcppVar& operator=(const vyrbcppVar&) = delete;

  virtual int32_t GetAccessData(ArrayAccessData*) { return 0; }
  virtual void* GetDataPointer() { return nullptr; }

  int32_t number = -1;  // position in the signature once bound

 protected:
  ~vyrbcppVar() = default;
};

class vyrbcppSignalVar final : public vyrbcppVar {
 public:
  void* GetDataPointer() override { return data; }
  unsigned char* data = nullptr;
};

class vyrbcppDoubleVar final : public vyrbcppVar {
 public:
  void* GetDataPointer() override { return data; }
  operator double() const { return DoubleRef(data); }
  vyrbcppDoubleVar& operator=(double value) {
    DoubleRef{data} = value;
    return *this;
  }
  // Copies the other variable's 8 bytes unchanged.
  vyrbcppDoubleVar& operator=(const vyrbcppDoubleVar& other) {
    DoubleRef{data} = DoubleRef{other.data};
    return *this;
  }
  unsigned char* data = nullptr;
};

// The slot of every unbound matrix record of one class; constant, never handed to a service that
// changes a matrix.
template <class Record>
inline constexpr MatrixSlot EmptyMatrixSlot{};

template <class Record>
MatrixSlot* EmptySlotOf() {
  return const_cast<MatrixSlot*>(&EmptyMatrixSlot<Record>);
}

// Checked blocks reach elements through the host's index check and carry a name for it;
// unchecked blocks read elements directly and their matrix records have no name.
enum class Access { Checked, Unchecked };

struct NoName {};

template <Access A = Access::Checked>
class vyrbcppMatrixVar final : public vyrbcppVar {
 public:
  static constexpr Access access = A;

  vyrbcppMatrixVar() = default;
  // An inner-matrix temporary bound to a slot of a matrix of matrices.
  explicit vyrbcppMatrixVar(MatrixSlot* inner) : data(inner), bound(1) {}

  int32_t GetAccessData(ArrayAccessData* access) override {
    return host::vyrGetVarArrayAccessData(data, access);
  }
  void* GetDataPointer() override { return data; }

  MatrixSlot* data = EmptySlotOf<vyrbcppMatrixVar>();
  int32_t bound = 0;
  [[no_unique_address]] std::conditional_t<A == Access::Checked, const char*, NoName> name{};
};

// A matrix whose elements are matrices of doubles.
class vyrbcppMatrixMatrixVar final : public vyrbcppVar {
 public:
  int32_t GetAccessData(ArrayAccessData* access) override {
    return host::vyrGetVarArrayAccessData(data, access);
  }
  void* GetDataPointer() override { return data; }

  MatrixSlot* data = EmptySlotOf<vyrbcppMatrixMatrixVar>();
  int32_t bound = 0;
  const char* name = nullptr;  // stored at binding, never sent
};

}  // namespace vyr
