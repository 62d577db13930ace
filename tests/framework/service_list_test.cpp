// The one list of host service names: its length, every name against a fixed copy, fixed
// positions and families.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>

#include "host_services.h"

namespace vyr {
ServiceAddress hostServiceTable[525];
}

namespace {

// "XG" for vyrXGSetPenStyle, "FORMTBL" for vyrFORMTBLSetStr, "comp", "debug", "Net"; "" for none.
std::string FamilyOf(std::string_view name) {
  // substr(3) drops the "vyr" prefix that every listed name carries; a name shorter than three
  // characters would throw std::out_of_range. For example, "vyrXGSetPenStyle" leaves
  // "XGSetPenStyle".
  std::string_view rest = name.substr(3);
  for (const char* lower : {"comp", "debug", "Net"})
    if (rest.starts_with(lower)) return lower;
  // The capital that starts the next word belongs to the name, not the family, so the family is
  // one shorter than the run. "XGSetPenStyle" has 3 leading capitals, giving "XG"; "FORMTBLSetStr"
  // has 8, giving "FORMTBL".
  size_t capitals = 0;
  while (capitals < rest.size() && std::isupper(static_cast<unsigned char>(rest[capitals]))) ++capitals;
  // A single capital, as in "MessageBox", is just a word, so there is no family.
  if (capitals < 2) return "";
  return std::string(rest.substr(0, capitals - 1));
}

TEST(ServiceList, HasFiveHundredTwentyFiveDistinctNamesWithTheSgpFiveLast) {
  // The set drops repeats, so a duplicated name shows as a count below 525.
  std::set<std::string_view> distinct(std::begin(vyr::serviceNames), std::end(vyr::serviceNames));
  EXPECT_EQ(distinct.size(), 525u);
  // Positions count from 1, hence the index position - 1.
  for (int position = 521; position <= 525; ++position)
    EXPECT_EQ(FamilyOf(vyr::serviceNames[position - 1]), "SGP") << position;
  for (int position = 1; position <= 520; ++position)
    EXPECT_NE(FamilyOf(vyr::serviceNames[position - 1]), "SGP") << position;
}

// The host exports the names of the same list, so a misspelt one binds in every test; it shows
// only against a copy the list does not make.
TEST(ServiceList, EveryNameIsTheFixedCopysNameAtItsPosition) {
  constexpr const char* fixed[] = {
#include "service_names.inc"
  };
  // A fixed copy of a different length fails to compile rather than comparing past either array's
  // end.
  static_assert(std::size(fixed) == std::size(vyr::serviceNames));
  for (size_t k = 0; k < std::size(fixed); ++k)
    EXPECT_STREQ(vyr::serviceNames[k], fixed[k]) << "position " << k + 1;
}

TEST(ServiceList, CalledServicesSitAtTheirPositions) {
  const std::map<std::string_view, int> expected = {
      {"vyrServiceVersion", 1},         {"vyrWriteBlockDataText", 21}, {"vyrGetTextWord", 47},
      {"vyrWriteWordValueText", 49},    {"vyrStopCalc", 91},           {"vyrGetVarArrayAccessData", 93},
      {"vyrResizeVarArray", 94},        {"vyrDeleteObject", 129},      {"vyrCopyVarArray", 151},
      {"vyrCommandObject", 159},        {"vyrGetObjectInt", 164},      {"vyrSetObjectInt", 166},
      {"vyrMessageBox", 195},           {"vyrFORMCreate", 234},        {"vyrFORMAddEdit", 236},
      {"vyrGetHugeDouble", 247},        {"vyrVarArrayIndexCheck", 318}, {"vyrVSCreateFromConn", 520},
      {"vyrSGPRegisterName", 521},      {"vyrSGPGetDataByNum", 525}};
  for (const auto& [name, position] : expected) {
    // Checks both directions: the lookup from name to position, and the name stored at that
    // position.
    EXPECT_EQ(vyr::ServicePosition(name), position) << name;
    EXPECT_EQ(vyr::serviceNames[position - 1], name);
  }
  // The host's per-service declarations carry the same 1-based positions.
  EXPECT_EQ(vyr::host::vyrGetHugeDouble.position, 247);
  EXPECT_EQ(vyr::host::vyrVarArrayIndexCheck.position, 318);
}

TEST(ServiceList, FamiliesHaveTheirSizes) {
  std::map<std::string, int> families;
  for (const char* name : vyr::serviceNames) {
    // ASSERT stops the test here, since FamilyOf relies on the three-letter prefix.
    ASSERT_EQ(std::string_view(name).substr(0, 3), "vyr") << name;
    if (std::string family = FamilyOf(name); !family.empty()) ++families[family];
  }
  const std::map<std::string, int> expected = {
      {"XG", 30},   {"CE", 17},  {"BCL", 4},  {"VS", 20},  {"STR", 4},   {"INI", 9},  {"FORM", 7},
      {"FORMTBL", 12}, {"PBAR", 1}, {"BEU", 1}, {"CEU", 1}, {"INT", 1},  {"PAN", 2},  {"CSV", 3},
      {"TMP", 6},   {"BLOB", 6}, {"SCEU", 3}, {"GBL", 4},  {"CW", 4},    {"UIMOD", 8}, {"BMP", 3},
      {"SGP", 5},   {"comp", 19}, {"debug", 2}, {"Net", 7}};
  // Map equality also fails on a family absent from the expected list, not only on a wrong count.
  EXPECT_EQ(families, expected);
}

}  // namespace
