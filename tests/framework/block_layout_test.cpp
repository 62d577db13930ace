// Every block's data class: VarArea offsets, the records before and after binding, the setup
// parameter's default.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "results/agent_effect/agent_effect.h"
#include "results/budget_contest/budget_contest.h"
#include "results/centre_effect/centre_effect.h"
#include "results/gated_payoff/gated_payoff.h"
#include "results/net_payoff/net_payoff.h"
#include "results/net_payoff_plus/net_payoff_plus.h"
#include "results/payoff_difference/payoff_difference.h"
#include "results/payoff_pass_first/payoff_pass_first.h"
#include "results/payoff_pass_second/payoff_pass_second.h"
#include "results/share_result/share_result.h"
#include "tables/agent_join/agent_join.h"
#include "tables/agent_result_sum/agent_result_sum.h"
#include "tables/agent_split/agent_split.h"
#include "tables/chart_data_selection/chart_data_selection.h"
#include "tables/column_product/column_product.h"
#include "tables/project_sort/project_sort.h"
#include "tables/running_totals/running_totals.h"
#include "tables/specific_efficiency/specific_efficiency.h"

namespace vyr {
ServiceAddress hostServiceTable[525];
}

namespace {

using namespace vyr;

// More variables than any block has, the matrices last.
struct Wide {
  // Its offsets run 0 and 1 for the signals, 2 to 66 in steps of 8 for the nine doubles, then 74
  // for x and 82 for Inner.
  static constexpr char signature[] = "{SSDDDDDDDDDMDMMD}";
  HostBlockRecord* hostBlock;
  vyrbcppSignalVar FirstSignal, SecondSignal;
  vyrbcppDoubleVar a, b, c, d, e, f, g, h, i;
  vyrbcppMatrixVar<> x;
  vyrbcppMatrixMatrixVar Inner;
  VYR_VARIABLES(FirstSignal, SecondSignal, a, b, c, d, e, f, g, h, i, x, Inner)
};

// Each variable's name is a zero-terminated string equal to the declared one. Checked while
// compiling: GCC 12 wrongly warns of a missing nul when strlen reads a char array that constant
// evaluation built.
template <class Block>
constexpr bool NamesAre(std::initializer_list<std::string_view> names) {
  // Compares the given names with variableNames by index; the final count check rejects a list
  // shorter than the block's variables.
  std::size_t k = 0;
  for (std::string_view name : names)
    if (std::string_view(Block::variableNames[k++]) != name) return false;
  return k == VariableCount<Block>;
}
// These checks run at compile time, so a wrong name or count fails the build instead of a test.
static_assert(NamesAre<Wide>({"FirstSignal", "SecondSignal", "a", "b", "c", "d", "e", "f", "g", "h", "i", "x",
                              "Inner"}));
static_assert(NamesAre<ShareResult>({"FirstSignal", "SecondSignal", "Amount1", "Size1", "Amount2", "Size2",
                                     "Part1", "Part2", "Total", "Share1", "Share2"}));

// offsets holds one VarArea offset per variable in declaration order; matrixNames holds the name
// field of each matrix record after binding.
struct Layout {
  std::vector<int32_t> offsets;
  std::vector<std::string> matrixNames;  // in order; "-" for a record without a name field
};

// What a record looks like: its number, where it points, and for matrices bound and name.
struct Seen {
  int32_t number;
  const void* data;
  // Stays -1 for signal and double records, which is how the checks below tell matrix records from
  // the others.
  int32_t bound = -1;
  std::string name = "-";
  const void* emptySlot = nullptr;  // of the record's class
};

Seen Look(vyrbcppSignalVar& r) { return {r.number, r.data}; }
Seen Look(vyrbcppDoubleVar& r) { return {r.number, r.data}; }
template <class R>
  requires MatrixRecord<R>
Seen Look(R& r) {
  // A matrix record also reports bound, its name and the address of its class's empty slot; a null
  // name shows as "null", and a record type without a name field keeps "-".
  Seen seen{r.number, r.data, r.bound, "-", &EmptyMatrixSlot<R>};
  if constexpr (!std::is_same_v<decltype(r.name), NoName>) seen.name = r.name ? r.name : "null";
  return seen;
}
template <class Block>
void CheckLayout(const char* block, const Layout& expected) {
  SCOPED_TRACE(block);
  // Offsets are computed at compile time: signals take one byte each and every other variable
  // eight, so {SSMDMD} gives 0, 1, 2, 10.
  constexpr auto offsets = VarAreaOffsets<Block>();
  EXPECT_EQ(std::vector<int32_t>(offsets.begin(), offsets.end()), expected.offsets);

  HostBlockRecord record{};
  // The block is value-initialised and tied to a local record; no entry point and no host call is
  // involved.
  Block b{};
  b.hostBlock = &record;
  std::vector<Seen> fresh, first, second;
  std::vector<std::string> names;
  auto look = [&](std::vector<Seen>& into) {
    std::apply([&](auto&... r) { (into.push_back(Look(r)), ...); }, b.Variables());
  };
  // Before binding every record has number -1, and each matrix record points at its class's empty
  // slot with bound 0 and no name.
  look(fresh);
  for (const Seen& s : fresh) {
    EXPECT_EQ(s.number, -1);
    if (s.bound == -1) continue;
    EXPECT_EQ(s.data, s.emptySlot);
    EXPECT_EQ(s.bound, 0);
    EXPECT_TRUE(s.name == "null" || s.name == "-");
  }

  // Binding twice into different areas shows that each bind repoints every record to the new area
  // plus its offset; 96 bytes cover Wide's last offset, 82, plus eight.
  unsigned char area1[96], area2[96];
  BindVariables(b, area1);
  look(first);
  BindVariables(b, area2);
  look(second);
  for (size_t i = 0; i < second.size(); ++i) {
    EXPECT_EQ(first[i].number, int32_t(i));
    EXPECT_EQ(first[i].data, area1 + expected.offsets[i]);
    EXPECT_EQ(second[i].number, int32_t(i));
    EXPECT_EQ(second[i].data, area2 + expected.offsets[i]);
    // After binding, each matrix record is bound (1), and its name is collected in declaration
    // order.
    if (second[i].bound != -1) {
      EXPECT_EQ(second[i].bound, 1);
      names.push_back(second[i].name);
    }
  }
  EXPECT_EQ(names, expected.matrixNames);
}

TEST(BlockLayout, OffsetsRecordsAndNamesOfEveryBlock) {
  // Two signals and then four eight-byte variables at 2, 10, 18 and 26, the shape shared by the
  // payoff blocks below.
  const std::vector<int32_t> payoff = {0, 1, 2, 10, 18, 26};
  CheckLayout<SpecificEfficiency>("SpecificEfficiency", {{0, 1, 2, 10}, {"x", "y"}});
  CheckLayout<ChartDataSelection>("ChartDataSelection", {{0, 1, 2, 10, 18, 26}, {"x", "y", "z"}});
  CheckLayout<AgentSplit>("AgentSplit", {{0, 1, 2, 10}, {"X", "Y"}});
  CheckLayout<AgentResultSum>("AgentResultSum", {{0, 1, 2, 10, 18}, {"X", "Y"}});
  CheckLayout<AgentJoin>("AgentJoin", {{0, 1, 2, 10}, {"X", "Y"}});
  // Blocks whose matrix records have no name field report "-" for each matrix.
  CheckLayout<ProjectSort>("ProjectSort", {{0, 1, 2, 10, 18}, {"-", "-", "-"}});
  CheckLayout<ShareResult>("ShareResult", {{0, 1, 2, 10, 18, 26, 34, 42, 50, 58, 66}, {}});
  CheckLayout<ColumnProduct>("ColumnProduct", {{0, 1, 2, 10, 18}, {"X", "Y", "Z"}});
  CheckLayout<BudgetContest>("BudgetContest", {{0, 1, 2, 10, 18, 26, 34, 42, 50}, {}});
  CheckLayout<RunningTotals>("RunningTotals", {{0, 1, 2, 10}, {"-", "-"}});
  CheckLayout<NetPayoff>("NetPayoff", {payoff, {}});
  CheckLayout<PayoffDifference>("PayoffDifference", {payoff, {}});
  CheckLayout<PayoffPassFirst>("PayoffPassFirst", {payoff, {}});
  CheckLayout<PayoffPassSecond>("PayoffPassSecond", {payoff, {}});
  CheckLayout<NetPayoffPlus>("NetPayoffPlus", {{0, 1, 2, 10, 18, 26, 34}, {}});
  CheckLayout<GatedPayoff>("GatedPayoff", {payoff, {}});
  CheckLayout<CentreEffect>("CentreEffect", {{0, 1, 2, 10, 18, 26}, {"X"}});
  // A block with only its two signals: offsets 0 and 1 and no matrices.
  CheckLayout<AgentEffect>("AgentEffect", {{0, 1}, {}});
  CheckLayout<Wide>("Wide", {{0, 1, 2, 10, 18, 26, 34, 42, 50, 58, 66, 74, 82}, {"x", "Inner"}});
}

TEST(BlockLayout, SignaturesAreTheBlocksOwn) {
  EXPECT_STREQ(SpecificEfficiency::signature, "{SSMDMD}");
  EXPECT_STREQ(ChartDataSelection::signature, "{SSMDDMDMD}");
  EXPECT_STREQ(AgentSplit::signature, "{SSMDMMD}");
  EXPECT_STREQ(AgentResultSum::signature, "{SSMMDMMDD}");
  EXPECT_STREQ(AgentJoin::signature, "{SSMMDMD}");
  EXPECT_STREQ(ProjectSort::signature, "{SSMDMDMD}");
  EXPECT_STREQ(ShareResult::signature, "{SSDDDDDDDDD}");
  EXPECT_STREQ(ColumnProduct::signature, "{SSMDMDMD}");
  EXPECT_STREQ(BudgetContest::signature, "{SSDDDDDDD}");
  EXPECT_STREQ(RunningTotals::signature, "{SSMDMD}");
  EXPECT_STREQ(NetPayoffPlus::signature, "{SSDDDDD}");
  EXPECT_STREQ(CentreEffect::signature, "{SSMDDDD}");
  EXPECT_STREQ(AgentEffect::signature, "{SS}");
}

TEST(BlockLayout, SetupParametersStartAtTwo) {
  // A default-constructed block starts its setup parameter at 2; the setup descriptor carries the
  // parameter's name and its display label.
  EXPECT_EQ(ChartDataSelection{}.a, 2);
  EXPECT_EQ(AgentSplit{}.num, 2);
  EXPECT_STREQ(ChartDataSelection::setup.name, "a");
  EXPECT_STREQ(ChartDataSelection::setup.label, "a");
  EXPECT_STREQ(AgentSplit::setup.name, "num");
  EXPECT_STREQ(AgentSplit::setup.label, "Количество агентов");
}

}  // namespace
