// A block's data class: its variables, their VarArea offsets derived from their kinds, and binding.
#pragma once
#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <utility>

#include "matrix.h"

// Declares the block's variables in signature order: Variables() ties the records, and
// variableNames holds their names, which matrix records pass to the host's index check.
#define VYR_VARIABLES(...)                                   \
  auto Variables() { return std::tie(__VA_ARGS__); }         \
  static constexpr const char* variableNames[] = {VYR_NAMES(__VA_ARGS__)};

#define VYR_NAMES(...) VYR_PICK(__VA_ARGS__, VYR_N11, VYR_N10, VYR_N9, VYR_N8, VYR_N7, VYR_N6, \
                                VYR_N5, VYR_N4, VYR_N3, VYR_N2, VYR_N1)(__VA_ARGS__)
#define VYR_PICK(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, macro, ...) macro
#define VYR_N1(a) #a
#define VYR_N2(a, ...) #a, VYR_N1(__VA_ARGS__)
#define VYR_N3(a, ...) #a, VYR_N2(__VA_ARGS__)
#define VYR_N4(a, ...) #a, VYR_N3(__VA_ARGS__)
#define VYR_N5(a, ...) #a, VYR_N4(__VA_ARGS__)
#define VYR_N6(a, ...) #a, VYR_N5(__VA_ARGS__)
#define VYR_N7(a, ...) #a, VYR_N6(__VA_ARGS__)
#define VYR_N8(a, ...) #a, VYR_N7(__VA_ARGS__)
#define VYR_N9(a, ...) #a, VYR_N8(__VA_ARGS__)
#define VYR_N10(a, ...) #a, VYR_N9(__VA_ARGS__)
#define VYR_N11(a, ...) #a, VYR_N10(__VA_ARGS__)

namespace vyr {

template <class Record>
constexpr std::string_view LettersOf() {
  if constexpr (std::is_same_v<Record, vyrbcppSignalVar>) return "S";
  else if constexpr (std::is_same_v<Record, vyrbcppDoubleVar>) return "D";
  else if constexpr (std::is_same_v<Record, vyrbcppMatrixMatrixVar>) return "MMD";
  else return "MD";
}

template <class Record>
constexpr int32_t VarAreaSize() {
  return std::is_same_v<Record, vyrbcppSignalVar> ? 1 : 8;  // a matrix is its 8-byte slot
}

template <class Block>
using VariableTuple = decltype(std::declval<Block&>().Variables());

template <class Block>
inline constexpr std::size_t VariableCount = std::tuple_size_v<VariableTuple<Block>>;

template <class Block, std::size_t k>
using RecordOf = std::remove_reference_t<std::tuple_element_t<k, VariableTuple<Block>>>;

// VarArea offsets: the variables in signature order without gaps.
template <class Block>
constexpr auto VarAreaOffsets() {
  return []<std::size_t... k>(std::index_sequence<k...>) {
    std::array<int32_t, sizeof...(k)> offsets{};
    int32_t next = 0;
    ((offsets[k] = next, next += VarAreaSize<RecordOf<Block, k>>()), ...);
    return offsets;
  }(std::make_index_sequence<VariableCount<Block>>{});
}

// The signature that the declared records spell, e.g. "{SSMDMD}".
template <class Block>
constexpr bool SignatureMatchesVariables() {
  constexpr std::string_view signature = Block::signature;
  return []<std::size_t... k>(std::index_sequence<k...>, std::string_view s) {
    std::size_t at = 1;
    bool same = s.size() >= 2 && s.front() == '{';
    ((same = same && s.substr(at, LettersOf<RecordOf<Block, k>>().size()) ==
                         LettersOf<RecordOf<Block, k>>(),
      at += LettersOf<RecordOf<Block, k>>().size()),
     ...);
    return same && at == s.size() - 1 && s.back() == '}';
  }(std::make_index_sequence<VariableCount<Block>>{}, signature);
}

inline void BindRecord(vyrbcppSignalVar& r, unsigned char* at, const char*) { r.data = at; }
inline void BindRecord(vyrbcppDoubleVar& r, unsigned char* at, const char*) { r.data = at; }

template <class R>
  requires MatrixRecord<R>
void BindRecord(R& r, unsigned char* at, const char* name) {
  r.data = reinterpret_cast<MatrixSlot*>(at);
  r.bound = 1;
  if constexpr (!std::is_same_v<decltype(r.name), NoName>) r.name = name;
}

// Points every record at its variable in this call's VarArea; reads nothing there.
template <class Block>
void BindVariables(Block& b, unsigned char* varArea) {
  static_assert(SignatureMatchesVariables<Block>(), "signature and variables differ");
  static constexpr auto offsets = VarAreaOffsets<Block>();
  auto records = b.Variables();
  [&]<std::size_t... k>(std::index_sequence<k...>) {
    ((std::get<k>(records).number = int32_t{k},
      BindRecord(std::get<k>(records), varArea + offsets[k], Block::variableNames[k])),
     ...);
  }(std::make_index_sequence<VariableCount<Block>>{});
}

}  // namespace vyr
