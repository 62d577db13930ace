// Tests of the agent split module: rows placed by agent, agent numbers, resize order, rebuilt Y.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "testing.h"

namespace {

using namespace vyrtest;

constexpr int X = 2, Y = 3;
constexpr const char* signature = "{SSMDMMD}";
constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = FromBits(nanA);

// One agent's matrix: its shape and rows.
struct Agent {
  int32_t rows;
  int32_t cols;
  Table cells;
  bool operator==(const Agent&) const = default;
};

Agent Of(const Table& cells, int32_t cols) { return {int32_t(cells.size()), cols, cells}; }

void PrintTo(const Agent& a, std::ostream* os) {
  *os << a.rows << "x" << a.cols << " [";
  for (const auto& row : a.cells) {
    *os << " [";
    for (double v : row) *os << " " << v;
    *os << " ]";
  }
  *os << " ]";
}

// Y as a list of agent matrices; Y must be one row of matrices that all have data.
std::vector<Agent> Agents(BlockInstance& block) {
  std::vector<Agent> agents;
  MatrixSlot* y = block.Slot(Y);
  EXPECT_TRUE(HasBuffer(y));
  EXPECT_EQ(RowsOf(y), 1);
  for (int32_t e = 0; e < RowsOf(y) * ColsOf(y); ++e) {
    MatrixSlot* inner = InnerSlot(y, e);
    EXPECT_TRUE(HasBuffer(inner)) << "agent " << e;
    agents.push_back({RowsOf(inner), ColsOf(inner), GetMatrix(inner)});
  }
  return agents;
}

void SetNum(BlockInstance& block, int32_t num) {
  const std::string text = MakeText({"vyrbcppsetupparameters", "begin", "var", "num", std::to_string(num), "end"});
  block.Call(51, text.c_str());
}

const Table worked = {{1, 10, 20}, {0, 30, 40}, {1.7, 50, 60}};

struct Case {
  const char* what;
  int32_t num;
  Table x;
  std::vector<Agent> agents;
  int32_t xCols = 3;  // for an X of no rows
};

const Case cases[] = {
    {"worked example, two agents", 2, worked, {Of({{30, 40}}, 2), Of({{10, 20}, {50, 60}}, 2)}},
    {"three agents: the third is empty", 3, worked, {Of({{30, 40}}, 2), Of({{10, 20}, {50, 60}}, 2), Of({}, 2)}},
    {"agent numbers truncate toward zero", 2,
     {{-0.5, 1}, {0.9, 2}, {1.9, 3}, {-0.0, 4}, {0.0, 5}, {1.0, 6}},
     {Of({{1}, {2}, {4}, {5}}, 1), Of({{3}, {6}}, 1)}},
    {"rows that name no agent are dropped", 2,
     {{-1, 1}, {2, 2}, {nan, 3}, {-1.2, 4}, {inf, 5}, {-inf, 6}, {4294967297.0, 7}, {-4294967295.5, 8},
      {2147483648.0, 9}, {1e300, 10}, {0, 11}},
     {Of({{11}}, 1), Of({}, 1)}},
    {"many columns", 1, {{0, 1, 2, 3, 4, 5}, {0, 6, 7, 8, 9, 10}}, {Of({{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}}, 5)}},
    {"X without rows", 3, {}, {Of({}, 2), Of({}, 2), Of({}, 2)}},
    {"X of one column: rows of no columns", 2, {{0}, {1}, {0}}, {{2, 0, {{}, {}}}, {1, 0, {{}}}}},
    {"no agents: every row is dropped", 0, worked, {}},
    {"a negative count acts as no agents", -3, worked, {}},
    {"X without columns: empty agents, no row", 2, {{}, {}, {}}, {Of({}, 0), Of({}, 0)}},
    {"X of 0 x 0", 2, {}, {Of({}, 0), Of({}, 0)}, 0},
};

class AgentSplitTest : public HostTest {
 protected:
  Module module{"agent_split"};
};

TEST_F(AgentSplitTest, PlacesEveryRowWithItsAgent) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BlockInstance block(module, signature);
    SetNum(block, c.num);
    SetMatrix(block.Slot(X), c.x, c.xCols);
    EXPECT_EQ(block.Model(), 0);
    EXPECT_EQ(Agents(block), c.agents);
    EXPECT_EQ(GetBits(block.Slot(X)), BitsOf(c.x));
  }
}

TEST_F(AgentSplitTest, TheDefaultIsTwoAgents) {
  BlockInstance block(module, signature);
  SetMatrix(block.Slot(X), worked);
  block.Model();
  EXPECT_EQ(Agents(block), (std::vector<Agent>{Of({{30, 40}}, 2), Of({{10, 20}, {50, 60}}, 2)}));
}

TEST_F(AgentSplitTest, MovesCellsAsTheirBits) {
  BlockInstance block(module, signature);
  SetMatrix(block.Slot(X), {{1, nan, FromBits(negativeZero)}, {0, FromBits(nanB), 1}});
  block.Model();
  EXPECT_EQ(GetBits(InnerSlot(block.Slot(Y), 0)), (BitsTable{{nanB, BitsOf(1.0)}}));
  EXPECT_EQ(GetBits(InnerSlot(block.Slot(Y), 1)), (BitsTable{{nanA, negativeZero}}));
}

// Y first, then every agent emptied in turn, then each row's agent grown before the row is copied.
TEST_F(AgentSplitTest, HostCallsInOrder) {
  BlockInstance block(module, signature);
  SetMatrix(block.Slot(X), {{1, 10, 20}, {0, 30, 40}, {5, 50, 60}});
  Host().logging = true;
  block.Model();
  const std::vector<std::string> expected = {
      "vyrGetVarArrayAccessData(#3)",
      "vyrResizeVarArray(#3, 1, 2, 0, 0)",
      "vyrVarArrayIndexCheck(#3, 0, 1, 15, null, 0)",
      "vyrGetVarArrayAccessData(#3[0])",
      "vyrResizeVarArray(#3[0], 0, 2, 0, 0)",
      "vyrVarArrayIndexCheck(#3, 1, 1, 15, null, 0)",
      "vyrGetVarArrayAccessData(#3[1])",
      "vyrResizeVarArray(#3[1], 0, 2, 0, 0)",
      // row 0, agent 1
      "vyrVarArrayIndexCheck(#2, 0, 0, 14, X, 0)",
      "vyrVarArrayIndexCheck(#3, 1, 1, 15, null, 0)",
      "vyrGetVarArrayAccessData(#3[1])",
      "vyrResizeVarArray(#3[1], 1, 2, 1, 0)",
      "vyrVarArrayIndexCheck(#2, 0, 1, 14, X, 0)",
      "vyrVarArrayIndexCheck(#3[1], 0, 0, 14, null, 0)",
      "vyrVarArrayIndexCheck(#2, 0, 2, 14, X, 0)",
      "vyrVarArrayIndexCheck(#3[1], 0, 1, 14, null, 0)",
      // row 1, agent 0
      "vyrVarArrayIndexCheck(#2, 1, 0, 14, X, 0)",
      "vyrVarArrayIndexCheck(#3, 0, 1, 15, null, 0)",
      "vyrGetVarArrayAccessData(#3[0])",
      "vyrResizeVarArray(#3[0], 1, 2, 1, 0)",
      "vyrVarArrayIndexCheck(#2, 1, 1, 14, X, 0)",
      "vyrVarArrayIndexCheck(#3[0], 0, 0, 14, null, 0)",
      "vyrVarArrayIndexCheck(#2, 1, 2, 14, X, 0)",
      "vyrVarArrayIndexCheck(#3[0], 0, 1, 14, null, 0)",
      // row 2, agent 5: dropped
      "vyrVarArrayIndexCheck(#2, 2, 0, 14, X, 0)",
      "vyrVarArrayIndexCheck(#3, 5, 1, 15, null, 0)",
  };
  EXPECT_EQ(Host().log, expected);
}

TEST_F(AgentSplitTest, NoResizeCarriesANegativeCount) {
  for (int32_t num : {0, -1, std::numeric_limits<int32_t>::min()}) {
    SCOPED_TRACE(num);
    ResetHost();
    BlockInstance block(module, signature);
    SetNum(block, num);
    SetMatrix(block.Slot(X), worked);
    Host().logging = true;
    block.Model();
    Host().logging = false;
    EXPECT_EQ(Calls("vyrResizeVarArray"), 1);
    EXPECT_NE(std::find(Host().log.begin(), Host().log.end(), "vyrResizeVarArray(#3, 1, 0, 0, 0)"), Host().log.end());
  }
  for (const Table& x : {Table{{}, {}}, Table{}}) {
    ResetHost();
    BlockInstance block(module, signature);
    SetMatrix(block.Slot(X), x, 0);
    Host().logging = true;
    block.Model();
    for (const std::string& line : Host().log) {
      if (line.starts_with("vyrResizeVarArray")) {
        EXPECT_TRUE(line.ends_with(", 1, 2, 0, 0)") || line.ends_with(", 0, 0, 0, 0)")) << line;
      }
    }
    Host().logging = false;
    EXPECT_EQ(Calls("vyrVarArrayIndexCheck"), 2);  // the two agents; X is not read
  }
}

TEST_F(AgentSplitTest, EveryCallRebuildsY) {
  BlockInstance block(module, signature);
  SetMatrix(block.Slot(X), worked);
  block.Model();
  SetMatrix(block.Slot(X), {{1, 70, 80}});
  block.Model();
  EXPECT_EQ(Agents(block), (std::vector<Agent>{Of({}, 2), Of({{70, 80}}, 2)}));

  // A narrower X empties the agents to its width.
  SetMatrix(block.Slot(X), {{0, 5}});
  block.Model();
  EXPECT_EQ(Agents(block), (std::vector<Agent>{Of({{5}}, 1), Of({}, 1)}));

  // More agents than before, then fewer.
  SetNum(block, 3);
  block.Model();
  EXPECT_EQ(Agents(block), (std::vector<Agent>{Of({{5}}, 1), Of({}, 1), Of({}, 1)}));
  SetNum(block, 1);
  block.Model();
  EXPECT_EQ(Agents(block), (std::vector<Agent>{Of({{5}}, 1)}));
}

TEST_F(AgentSplitTest, WithoutDataInXYStaysAsItWas) {
  BlockInstance block(module, signature);
  SetMatrix(block.Slot(X), worked);
  block.Model();
  FreeMatrix(block.Slot(X));
  Host().logging = true;
  block.Model();
  EXPECT_TRUE(Host().log.empty());
  Host().logging = false;
  EXPECT_EQ(Agents(block), (std::vector<Agent>{Of({{30, 40}}, 2), Of({{10, 20}, {50, 60}}, 2)}));

  BlockInstance fresh(module, signature);
  fresh.Model();
  EXPECT_FALSE(HasBuffer(fresh.Slot(Y)));
}

// A Y that the host does not resize: the agents it cannot reach are skipped, their rows dropped.
TEST_F(AgentSplitTest, RefusedResizeOfY) {
  BlockInstance block(module, signature);
  SetMatrix(block.Slot(X), worked);
  Host().refuseResizes = 1;
  EXPECT_EQ(block.Model(), 0);
  EXPECT_FALSE(HasBuffer(block.Slot(Y)));
  EXPECT_EQ(Calls("vyrResizeVarArray"), 1);

  // Y kept from an earlier call with one agent: agent 0 is rebuilt, agent 1's rows are dropped.
  SetNum(block, 1);
  block.Model();
  SetNum(block, 2);
  SetMatrix(block.Slot(X), {{1, 7, 7}, {0, 8, 8}});
  Host().refuseResizes = 1;
  block.Model();
  EXPECT_EQ(Agents(block), (std::vector<Agent>{Of({{8, 8}}, 2)}));
}

// Every matrix, outer and inner, is reached in the buffer it has once its check has answered.
TEST_F(AgentSplitTest, AHostThatMovesBuffersDuringTheCheck) {
  BlockInstance block(module, signature);
  SetMatrix(block.Slot(X), worked);
  Host().moveOnCheck = true;
  block.Model();
  Host().moveOnCheck = false;
  EXPECT_EQ(Agents(block), (std::vector<Agent>{Of({{30, 40}}, 2), Of({{10, 20}, {50, 60}}, 2)}));
}

// An agent whose matrix has no data still takes its rows: only an agent that Y lacks drops them.
TEST_F(AgentSplitTest, AnAgentWithoutDataIsGrown) {
  BlockInstance block(module, signature);
  SetMatrix(block.Slot(X), {{0, 5}});
  Host().fullResizes = 1;    // Y: one row of two agents without data
  Host().refuseResizes = 2;  // the emptying of both; the growth of agent 0 is carried out
  block.Model();
  EXPECT_EQ(Calls("vyrResizeVarArray"), 4);
  EXPECT_EQ(GetMatrix(InnerSlot(block.Slot(Y), 0)), (Table{{5}}));
  EXPECT_FALSE(HasBuffer(InnerSlot(block.Slot(Y), 1)));
}

// Y, the emptying of agent 0 and its growth all refused: the row goes to the last row that agent 0
// has after the growth, over the row from the call before.
TEST_F(AgentSplitTest, RefusedGrowthWritesOverTheLastRow) {
  BlockInstance block(module, signature);
  SetNum(block, 1);
  SetMatrix(block.Slot(X), {{0, 1, 1}, {0, 2, 2}});
  block.Model();
  SetMatrix(block.Slot(X), {{0, 7, 7}});
  Host().refuseResizes = 3;
  block.Model();
  EXPECT_EQ(Calls("vyrResizeVarArray"), 4 + 3);
  EXPECT_EQ(Agents(block), (std::vector<Agent>{Of({{1, 1}, {7, 7}}, 2)}));
}

}  // namespace
