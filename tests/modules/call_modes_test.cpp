// Every module answers the call modes through its one entry point.
#include <gtest/gtest.h>

#include "host.h"

using namespace vyrhost;

TEST(AgentEffect, AnswersEveryMode) {
  Module module("agent_effect");
  ASSERT_TRUE(module.loaded());
  BlockInstance block(module, "{SS}");
  EXPECT_NE(block.record.blockData, nullptr);
  EXPECT_EQ(block.Call(4, "{SS}"), 0);
  EXPECT_EQ(block.Call(4, "{ss}"), 2);
  EXPECT_EQ(block.Model(), 0);
}
