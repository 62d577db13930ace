// A block's data class: its variables, their VarArea offsets derived from their kinds, and binding.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <utility>

#include "matrix.h"

// Declares the block's variables in signature order, as many as it has: Variables() ties the
// records, and variableNames[k] is variable k's name, a zero-terminated string, which matrix
// records pass to the host's index check.
#define VYR_VARIABLES(...)                           \
  auto Variables() { return std::tie(__VA_ARGS__); } \
  static constexpr auto variableNames = ::vyr::SplitNames<::vyr::CountNames(#__VA_ARGS__)>(#__VA_ARGS__);

namespace vyr {

// How many names a stringified list "a, b, c" holds.
constexpr std::size_t CountNames(std::string_view list) {
  return 1 + std::size_t(std::count(list.begin(), list.end(), ','));
}

// Names as zero-terminated strings in one array of characters: element k is name k.
template <std::size_t size, std::size_t count>
struct NameList {
  char text[size]{};
  std::size_t starts[count]{};
  constexpr const char* operator[](std::size_t k) const { return text + starts[k]; }
};

// Splits a stringified list "a, b, c" at compile time into "a\0b\0c\0". The preprocessor leaves
// single spaces between the tokens, and only there.
template <std::size_t count, std::size_t size>
consteval NameList<size, count> SplitNames(const char (&list)[size]) {
  NameList<size, count> names;
  std::size_t at = 0, k = 0;
  for (std::size_t i = 0; i + 1 < size; ++i) {
    if (list[i] == ',') {
      names.text[at++] = '\0';
      names.starts[++k] = at;
    } else if (list[i] != ' ') {
      names.text[at++] = list[i];
    }
  }
  return names;
}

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
