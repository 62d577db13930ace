// Matrix operations on the records: state, checked and raw elements, inner matrices, resize, copy.
#pragma once
#include <cstddef>
#include <cstring>

#include "records.h"

namespace vyr {

template <class R>
concept MatrixRecord = std::is_same_v<R, vyrbcppMatrixVar<Access::Checked>> ||
                       std::is_same_v<R, vyrbcppMatrixVar<Access::Unchecked>> ||
                       std::is_same_v<R, vyrbcppMatrixMatrixVar>;

// An element behind the host's index check: the element in host memory, or, when the check
// failed, a ScratchElement of the access's own, zeroed, so that a read gives 0.0 and a write
// reaches no matrix. Kept in the access itself: nothing shared between calls or threads, no
// allocation. The DoubleRef base is private: no reference to it, and so no DoubleRef copy that
// outlives the scratch, can be taken from outside.
class CheckedElement : private DoubleRef {
 public:
  explicit CheckedElement(unsigned char* bytes) : DoubleRef(bytes) {}
  static CheckedElement Scratch() { return CheckedElement(); }

  // A copy of a failed access refers to its own copy of the scratch.
  CheckedElement(const CheckedElement& other)
      : DoubleRef(other.RefersTo(other.scratch_) ? DoubleRef(scratch_) : other.Ref()) {
    std::memcpy(scratch_, other.scratch_, sizeof scratch_);
  }
  using DoubleRef::operator double;
  CheckedElement& operator=(double value) {
    DoubleRef::operator=(value);
    return *this;
  }
  CheckedElement& operator=(const DoubleRef& other) {
    DoubleRef::operator=(other);
    return *this;
  }
  CheckedElement& operator=(const CheckedElement& other) {
    DoubleRef::operator=(other.Ref());
    return *this;
  }

 private:
  CheckedElement() : DoubleRef(scratch_) {}
  const DoubleRef& Ref() const { return *this; }
  unsigned char scratch_[8] = {};  // the ScratchElement
};

inline unsigned char* ElementBytes(MatrixBuffer* buffer, std::ptrdiff_t index) {
  return reinterpret_cast<unsigned char*>(buffer) + 8 + 8 * index;
}

inline std::ptrdiff_t RowMajor(const MatrixBuffer* buffer, int32_t i, int32_t c) {
  return std::ptrdiff_t{i} * buffer->cols + c;
}

template <MatrixRecord R>
bool HasData(const R& r) {
  return r.data->buffer != nullptr;
}

template <MatrixRecord R>
int32_t Rows(const R& r) {
  const MatrixBuffer* buffer = r.data->buffer;
  return buffer ? buffer->rows : 0;
}

template <MatrixRecord R>
int32_t Cols(const R& r) {
  const MatrixBuffer* buffer = r.data->buffer;
  return buffer ? buffer->cols : 0;
}

// Element (i, c) behind the host's index check.
inline CheckedElement At(const vyrbcppMatrixVar<>& r, int32_t i, int32_t c) {
  if (!host::vyrVarArrayIndexCheck(r.data, i, c, 14, r.name, 0)) return CheckedElement::Scratch();
  MatrixBuffer* buffer = r.data->buffer;  // read after the check
  return CheckedElement(ElementBytes(buffer, RowMajor(buffer, i, c)));
}

// Element e in row-major order behind the host's index check.
inline CheckedElement FlatAt(const vyrbcppMatrixVar<>& r, int32_t e) {
  if (!host::vyrVarArrayIndexCheck(r.data, e, 1, 15, r.name, 0)) return CheckedElement::Scratch();
  return CheckedElement(ElementBytes(r.data->buffer, e));
}

// Inner matrix e, bound to its slot, or unbound (no data) when the host's check fails.
inline vyrbcppMatrixVar<> MatrixAt(const vyrbcppMatrixMatrixVar& R, int32_t e) {
  if (!host::vyrVarArrayIndexCheck(R.data, e, 1, 15, nullptr, 0)) return vyrbcppMatrixVar<>();
  return vyrbcppMatrixVar<>(reinterpret_cast<MatrixSlot*>(ElementBytes(R.data->buffer, e)));
}

// Element (i, c) with no check: the caller knows the buffer exists and holds it.
inline DoubleRef RawAt(const vyrbcppMatrixVar<Access::Unchecked>& r, int32_t i, int32_t c) {
  MatrixBuffer* buffer = r.data->buffer;
  return DoubleRef(ElementBytes(buffer, RowMajor(buffer, i, c)));
}

// Through the host; an unbound record (a failed inner matrix) is left alone.
template <MatrixRecord R>
void Resize(R& r, int32_t rows, int32_t cols, int32_t keep) {
  if (!r.bound) return;
  ArrayAccessData access;
  static_cast<vyrbcppVar&>(r).GetAccessData(&access);
  host::vyrResizeVarArray(r.data, rows, cols, keep, 0);
}

// d := s as a whole matrix: a host copy when d is bound, else d refers to s's slot.
template <MatrixRecord D, MatrixRecord S>
void Assign(D& d, const S& s) {
  if (d.bound)
    host::vyrCopyVarArray(d.data, s.data);
  else
    d.data = s.data;
}

}  // namespace vyr
