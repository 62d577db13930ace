// Dimensions at the int32 limits through the modules: what each block asks of the host once its
// dimension arithmetic has wrapped as on x86, with no undefined behaviour on the way.
#include <functional>
#include <string>
#include <vector>

#include "testing.h"

namespace {

using namespace vyrtest;

// Written as -most - 1 because 2147483648 does not fit an int32, so that literal could not be
// negated within it.
constexpr int32_t most = 2147483647;
constexpr int32_t least = -most - 1;

using Setter = std::function<void(BlockInstance&)>;

// One module run: the block to load, its setup, the exact host calls logged during Model, and a
// check of what it leaves.
struct Case {
  const char* what;
  const char* module;
  const char* signature;
  Setter set;                      // the inputs and the host's faults
  std::vector<std::string> calls;  // what the block asks of the host, in order
  Setter check;                    // what the call leaves
};

// Formats the log line of an index check on element (i, j) of a slot, with its kind and name.
std::string Check(const char* slot, int32_t i, int32_t j, int32_t kind, const char* name) {
  return "vyrVarArrayIndexCheck(" + std::string(slot) + ", " + std::to_string(i) + ", " + std::to_string(j) +
         ", " + std::to_string(kind) + ", " + name + ", 0)";
}
// The check logged when element e of a matrix of matrices is read, with kind 15, column 1 and name
// null.
std::string Inner(const char* slot, int32_t e) { return Check(slot, e, 1, 15, "null"); }
// A resize's two calls.
std::string Resize(const char* slot, int32_t rows, int32_t cols, int32_t keep) {
  return "vyrGetVarArrayAccessData(" + std::string(slot) + ")\nvyrResizeVarArray(" + slot + ", " +
         std::to_string(rows) + ", " + std::to_string(cols) + ", " + std::to_string(keep) + ", 0)";
}

// The log with each resize's two lines split apart.
std::vector<std::string> Lines(const std::vector<std::string>& calls) {
  std::vector<std::string> lines;
  for (const std::string& call : calls) {
    // A resize's text holds its two lines joined by a newline; other calls have none and go in
    // whole.
    const size_t cut = call.find('\n');
    lines.push_back(call.substr(0, cut));
    if (cut != std::string::npos) lines.push_back(call.substr(cut + 1));
  }
  return lines;
}

// Expected rows and columns may be negative, as when the host keeps a header of least rows.
void ExpectShape(MatrixSlot* slot, int32_t rows, int32_t cols) {
  EXPECT_TRUE(HasBuffer(slot));
  EXPECT_EQ(RowsOf(slot), rows);
  EXPECT_EQ(ColsOf(slot), cols);
}

// agent_join's Y before the call.
void SetY(BlockInstance& b) { SetMatrix(b.Slot(3), {{9}}); }
// Y still holding [[9]] shows the block wrote nothing into it.
void YUnchanged(BlockInstance& b) { EXPECT_EQ(GetMatrix(b.Slot(3)), (Table{{9}})); }

// agent_split's X names agent 0; Y holds an inner matrix of the given header for it, kept by the
// refused resizes.
Setter SplitInto(int32_t rows, int32_t cols) {
  return [rows, cols](BlockInstance& b) {
    SetMatrix(b.Slot(2), {{0, 5}});
    SetMatrixOfMatrices(b.Slot(3), 1, 2);
    SetClaimedMatrix(InnerSlot(b.Slot(3), 0), rows, cols, {});
    // The resizes of Y and of both agents to their starting shapes are refused, so inner matrix 0
    // keeps this header when the row is placed.
    Host().refuseResizes = 3;
  };
}

// Products of two int32 dimensions that wrap: to 2, to 1, to 0.
constexpr int32_t twoRows = 6, twoCols = 715827883;    // 4294967298
constexpr int32_t oneRows = 641, oneCols = 6700417;    // 4294967297
constexpr int32_t zeroRows = 65536, zeroCols = 65536;  // 4294967296

// Worked wrap: 6 * 715827883 = 4294967298 = 2^32 + 2, so a product kept in 32 bits gives 2.
// Likewise 641 * 6700417 gives 1, and 65536 * 65536 gives 0.
const Case cases[] = {
    // specific_efficiency3 {SSMDMD}: x 2, y 3.
    {"x of 0 x 2147483647: the copy stands, y is asked for -2147483648 columns",
     "specific_efficiency3",
     "{SSMDMD}",
     [](BlockInstance& b) { SetMatrix(b.Slot(2), {}, most); },
     {"vyrCopyVarArray(#3, #2)", Resize("#3", 0, least, 1)},
     [](BlockInstance& b) { ExpectShape(b.Slot(3), 0, most); }},
    {"x of 1 x 2147483647 holding 2 cells: the copy is refused, column 2 reads 0.0",
     "specific_efficiency3",
     "{SSMDMD}",
     [](BlockInstance& b) {
       // The header claims 1 x 2147483647, but only 2 cells are stored.
       SetClaimedMatrix(b.Slot(2), 1, most, {1, 8});
     },
     {"vyrCopyVarArray(#3, #2)", Resize("#3", 1, least, 1), Check("#3", 0, most, 14, "y"),
      Check("#2", 0, 2, 14, "x")},
     [](BlockInstance& b) { EXPECT_FALSE(HasBuffer(b.Slot(3))); }},

    // chart_data3 {SSMDDMDMD}: x 2, limit 3, y 4, z 5.
    {"x of 0 x 2147483647, y of no rows: z is asked for -2147483648 columns",
     "chart_data3",
     "{SSMDDMDMD}",
     [](BlockInstance& b) {
       // z's column count, x's 2147483647 plus one, wraps to -2147483648. The resize is the only
       // call, and z is left without a buffer.
       SetMatrix(b.Slot(2), {}, most);
       b.Set(3, 10);
       SetMatrix(b.Slot(4), {}, 3);
     },
     {Resize("#5", 0, least, 0)},
     [](BlockInstance& b) { EXPECT_FALSE(HasBuffer(b.Slot(5))); }},

    // agent_join {SSMMDMD}: X 2, Y 3; Y holds [[9]] before the call.
    {"X of 641 x 6700417 is 1 inner matrix",
     "agent_join",
     "{SSMMDMD}",
     [](BlockInstance& b) {
       SetY(b);
       // One inner matrix is stored, matching the wrapped product of 1.
       SetClaimedMatrixOfMatrices(b.Slot(2), oneRows, oneCols, 1);
       SetMatrix(InnerSlot(b.Slot(2), 0), {{10, 20}});
     },
     {Inner("#2", 0), Inner("#2", 0), Resize("#3", 1, 3, 0), Inner("#2", 0), Check("#2[0]", 0, 0, 14, "null"),
      Check("#3", 0, 1, 14, "Y"), Check("#2[0]", 0, 1, 14, "null"), Check("#3", 0, 2, 14, "Y"),
      Check("#3", 0, 0, 14, "Y")},
     [](BlockInstance& b) {
       // Y becomes one row: 0 in column 0, then the inner matrix's 10 and 20.
       EXPECT_EQ(GetMatrix(b.Slot(3)), (Table{{0, 10, 20}}));
     }},
    {"X of 65536 x 65536 is no inner matrix",
     "agent_join",
     "{SSMMDMD}",
     [](BlockInstance& b) {
       SetY(b);
       // With the product wrapping to 0, a single inner check comes before Y is resized to 0 x 1.
       SetClaimedMatrixOfMatrices(b.Slot(2), zeroRows, zeroCols, 0);
     },
     {Inner("#2", 0), Resize("#3", 0, 1, 0)},
     [](BlockInstance& b) { ExpectShape(b.Slot(3), 0, 1); }},
    {"inner matrix 0 of 0 x 2147483647: Y is asked for -2147483648 columns",
     "agent_join",
     "{SSMMDMD}",
     [](BlockInstance& b) {
       SetY(b);
       SetMatrixOfMatrices(b.Slot(2), 1, 1);
       // The inner matrix's 2147483647 columns plus one wrap to -2147483648, which Y is asked for;
       // Y keeps [[9]].
       SetMatrix(InnerSlot(b.Slot(2), 0), {}, most);
     },
     {Inner("#2", 0), Inner("#2", 0), Resize("#3", 0, least, 0), Inner("#2", 0)},
     YUnchanged},
    {"rows adding up past 2147483647 before an inner matrix without data",
     "agent_join",
     "{SSMMDMD}",
     [](BlockInstance& b) {
       SetY(b);
       SetMatrixOfMatrices(b.Slot(2), 1, 3);
       // Inner 0 claims 2147483647 rows and inner 1 is one row of no columns. Inner 2 is never
       // set, and Model reads inners 0 to 2 without any resize.
       SetClaimedMatrix(InnerSlot(b.Slot(2), 0), most, 0, {});
       SetMatrix(InnerSlot(b.Slot(2), 1), {{}});
     },
     {Inner("#2", 0), Inner("#2", 0), Inner("#2", 1), Inner("#2", 2)},
     YUnchanged},
    {"headers of -2147483648 and -1 rows: Y is asked for 2147483647 rows",
     "agent_join",
     "{SSMMDMD}",
     [](BlockInstance& b) {
       SetY(b);
       SetMatrixOfMatrices(b.Slot(2), 1, 2);
       SetClaimedMatrix(InnerSlot(b.Slot(2), 0), least, 0, {});
       // -2147483648 + -1 wraps to 2147483647, the row count asked of Y.
       SetClaimedMatrix(InnerSlot(b.Slot(2), 1), -1, 0, {});
     },
     {Inner("#2", 0), Inner("#2", 0), Inner("#2", 1), Resize("#3", most, 1, 0), Inner("#2", 0),
      Inner("#2", 1)},
     YUnchanged},

    // centre_effect {SSMDDDD}: X 2, Gross 3, Effect 4.
    {"X of 6 x 715827883 is 2 elements",
     "centre_effect",
     "{SSMDDDD}",
     [](BlockInstance& b) {
       // The wrapped product of 2 means only the two stored elements are checked; with Gross 10,
       // Effect must come out 6.0.
       SetClaimedMatrix(b.Slot(2), twoRows, twoCols, {1.5, 2.5});
       b.Set(3, 10);
     },
     {Check("#2", 0, 1, 15, "X"), Check("#2", 1, 1, 15, "X")},
     [](BlockInstance& b) { EXPECT_EQ(b.Get(4), 6.0); }},
    {"X of 65536 x 65536 is no element",
     "centre_effect",
     "{SSMDDDD}",
     [](BlockInstance& b) {
       SetClaimedMatrix(b.Slot(2), zeroRows, zeroCols, {});
       b.Set(3, 10);
       // Effect starts at 7 and must end at 10, Gross's value, with no host call logged.
       b.Set(4, 7);
     },
     {},
     [](BlockInstance& b) { EXPECT_EQ(b.Get(4), 10.0); }},

    // result2 {SSMMDMMDD}: X 2, Y 3, Total 4.
    {"X of 6 x 715827883 is 2 inner matrices",
     "result2",
     "{SSMMDMMDD}",
     [](BlockInstance& b) {
       // The wrapped product gives two inner matrices. Only inner 0 gets data; inner 1 is checked
       // but read no further.
       SetClaimedMatrixOfMatrices(b.Slot(2), twoRows, twoCols, 2);
       SetMatrix(InnerSlot(b.Slot(2), 0), {{7, 3, 4, 2}});
     },
     {Inner("#2", 0), Check("#2[0]", 0, 2, 14, "null"), Check("#2[0]", 0, 1, 14, "null"),
      Check("#2[0]", 0, 3, 14, "null"), Check("#2[0]", 0, 2, 14, "null"), Inner("#2", 1)},
     [](BlockInstance& b) { EXPECT_EQ(b.Get(4), 1.5); }},
    {"X of 65536 x 65536 is no inner matrix",
     "result2",
     "{SSMMDMMDD}",
     [](BlockInstance& b) {
       SetClaimedMatrixOfMatrices(b.Slot(2), zeroRows, zeroCols, 0);
       // Total starts at 7 and must end with the bits of +0.0, with no host call logged.
       b.Set(4, 7);
     },
     {},
     [](BlockInstance& b) { EXPECT_EQ(b.GetBits(4), BitsOf(0.0)); }},

    // agent_split {SSMDMMD}: X 2, Y 3, two agents; the host refuses the first three resizes, so the
    // row goes to the inner matrix that the test gave agent 0.
    {"agent 0 with 2147483647 rows is asked for -2147483648",
     "agent_split",
     "{SSMDMMD}",
     SplitInto(most, 0),
     {Resize("#3", 1, 2, 0), Inner("#3", 0), Resize("#3[0]", 0, 1, 0), Inner("#3", 1),
      Resize("#3[1]", 0, 1, 0), Check("#2", 0, 0, 14, "X"), Inner("#3", 0), Resize("#3[0]", least, 1, 1),
      Check("#2", 0, 1, 14, "X"), Check("#3[0]", most - 1, 0, 14, "null")},
     [](BlockInstance& b) { ExpectShape(InnerSlot(b.Slot(3), 0), most, 0); }},
    {"X with a header of -1 columns is a table without columns: empty agents, no row placed",
     "agent_split",
     "{SSMDMMD}",
     [](BlockInstance& b) { SetClaimedMatrix(b.Slot(2), 2, -1, {}); },
     {Resize("#3", 1, 2, 0), Inner("#3", 0), Resize("#3[0]", 0, 0, 0), Inner("#3", 1),
      Resize("#3[1]", 0, 0, 0)},
     [](BlockInstance& b) {
       // Both agents end as 0 x 0 matrices, since X's -1 columns make a table without columns.
       ExpectShape(InnerSlot(b.Slot(3), 0), 0, 0);
       ExpectShape(InnerSlot(b.Slot(3), 1), 0, 0);
     }},
    {"agent 0 with a header of -2147483648 rows: the last row is 2147483647",
     "agent_split",
     "{SSMDMMD}",
     SplitInto(least, 1),
     {Resize("#3", 1, 2, 0), Inner("#3", 0), Resize("#3[0]", 0, 1, 0), Inner("#3", 1),
      Resize("#3[1]", 0, 1, 0), Check("#2", 0, 0, 14, "X"), Inner("#3", 0), Resize("#3[0]", least + 1, 1, 1),
      Check("#2", 0, 1, 14, "X"), Check("#3[0]", most, 0, 14, "null")},
     [](BlockInstance& b) { ExpectShape(InnerSlot(b.Slot(3), 0), least, 1); }},
};

// No members: each case loads its own module and builds its own block.
class Int32LimitsTest : public HostTest {};

TEST_F(Int32LimitsTest, BlocksAskTheHostWhatTheWrappedDimensionsGive) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the faults and log of the previous case.
    ResetHost();
    Module module(c.module);
    BlockInstance block(module, c.signature);
    c.set(block);
    // Logging starts after setup, so only Model's calls are compared.
    Host().logging = true;
    EXPECT_EQ(block.Model(), 0);
    Host().logging = false;
    EXPECT_EQ(Host().log, Lines(c.calls));
    c.check(block);
  }
}

}  // namespace
