// Tests of the setup parameter of chart_data3 and agent_split: saved text and dialog (modes 5, 51, 53).
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "testing.h"

namespace {

using namespace vyrtest;

// Each subject is one block module under test. It holds the module name, the signature its
// instances are built with, the parameter name as it appears in saved text, and the label expected
// on the dialog's edit field.
struct Subject {
  const char* module;
  const char* signature;
  const char* name;
  const char* label;
};

// Every test loops over both subjects, so each expectation must hold for chart_data3 and
// agent_split alike. The agent_split label is compared as the exact text given here.
const Subject subjects[] = {
    {"chart_data3", "{SSMDDMDMD}", "a", "a"},
    {"agent_split", "{SSMDMMD}", "num", "Количество агентов"},
};

// The value a fresh instance holds. A load that finds no matching entry leaves it, a missing form
// leaves it, and the first dialog shows it in its edit field.
constexpr int32_t defaultValue = 2;

// "P" in a case's words stands for the subject's parameter name, "P1" for that name with a 1
// appended, "p!" for it in capitals.
std::vector<std::string> Words(const Subject& s, const std::vector<std::string>& words) {
  // Capitalises by shifting each character from 'a' to 'A', which gives capitals only for
  // lowercase ASCII letters, as both subject names are; "num" becomes "NUM".
  std::string upper = s.name;
  for (char& c : upper) c = char(c - 'a' + 'A');
  std::vector<std::string> result;
  // Only whole words equal to a placeholder are replaced, and other words pass through unchanged.
  // For agent_split, "P1" becomes "num1" and "p!" becomes "NUM".
  for (const std::string& w : words)
    result.push_back(w == "P" ? s.name : w == "P1" ? std::string(s.name) + "1" : w == "p!" ? upper : w);
  return result;
}

// Mode 51 loads saved text. The test fails unless the block answers 0.
void Load(BlockInstance& block, const std::vector<std::string>& words) {
  // The text lives in a local so that its c_str pointer stays valid for the whole call.
  const std::string text = MakeText(words);
  EXPECT_EQ(block.Call(51, text.c_str()), 0);
}

// The parameter as the block writes it into its saved text.
int32_t Saved(BlockInstance& block) {
  // The lists are emptied first so that only the words and flags of this one save are looked at.
  Host().savedWords.clear();
  Host().savedFlags.clear();
  EXPECT_EQ(block.Call(53), 0);
  const auto& words = Host().savedWords;
  // A save is expected to write exactly six words: section keyword, begin, var, name, value, end.
  // The value is therefore word 4.
  if (words.size() != 6) {
    ADD_FAILURE() << "the section has " << words.size() << " words";
    // 0 is also a valid parameter value, so the failure is recorded separately rather than read
    // from the result.
    return 0;
  }
  return std::stoi(words[4]);
}

// The fixture adds nothing. Each test calls ResetHost and builds its own Module per subject so
// that host state does not carry from one subject to the next.
class SetupParameterTest : public HostTest {};

TEST_F(SetupParameterTest, SaveWritesTheSectionWithTheCurrentValue) {
  for (const Subject& s : subjects) {
    SCOPED_TRACE(s.module);
    ResetHost();
    Module module(s.module);
    BlockInstance block(module, s.signature);
    Host().logging = true;
    EXPECT_EQ(block.Call(53), 0);
    // Fixes both the order of the writes and the second argument of each.
    const std::vector<std::string> expected = {
        "vyrWriteBlockDataText(vyrbcppsetupparameters, 0)",
        "vyrWriteBlockDataText(begin, 1)",
        "vyrWriteBlockDataText(var, 1)",
        "vyrWriteWordValueText(" + std::string(s.name) + ", 2)",
        "vyrWriteBlockDataText(end, 1)",
    };
    EXPECT_EQ(Host().log, expected);
  }
}

// Round trip: the dialog sets the value in one instance, its save is loaded into another, and that
// one saves it again. The int32 extremes check that no digits or sign are lost.
TEST_F(SetupParameterTest, SaveThenLoadGivesAnyValueBack) {
  const int32_t values[] = {0, 1, -1, 7, -42, 1000000, std::numeric_limits<int32_t>::max(),
                            std::numeric_limits<int32_t>::min()};
  for (const Subject& s : subjects) {
    SCOPED_TRACE(s.module);
    ResetHost();
    Module module(s.module);
    for (int32_t value : values) {
      SCOPED_TRACE(value);
      BlockInstance writer(module, s.signature);
      Host().userValue = value;
      // ASSERT ends the test if the dialog does not confirm, since the saved text would then not
      // carry the value.
      ASSERT_EQ(writer.Call(5), 1);
      Host().savedWords.clear();
      writer.Call(53);
      // Copied before the reader runs, because Saved clears Host().savedWords.
      const std::vector<std::string> text = Host().savedWords;

      // A separate instance, so the value read back can only come from the text.
      BlockInstance reader(module, s.signature);
      Load(reader, text);
      EXPECT_EQ(Saved(reader), value);
    }
  }
}

struct LoadCase {
  const char* what;
  std::vector<std::string> words;
  int32_t value;  // after the load, starting from the default 2
};

// Words() substitutes the placeholders per subject. Together the cases fix these rules: the first
// matching entry wins, nothing after "end" is read, keywords must match in case, and the word
// after a matching name is always taken as the value, so "end" there or a missing word gives 0.
const LoadCase loadCases[] = {
    {"full section", {"vyrbcppsetupparameters", "begin", "var", "P", "5", "end"}, 5},
    {"no begin", {"vyrbcppsetupparameters", "var", "P", "5", "end"}, 5},
    {"begin anywhere", {"vyrbcppsetupparameters", "begin", "begin", "var", "P", "6", "begin", "end"}, 6},
    {"two entries: the first wins",
     {"vyrbcppsetupparameters", "begin", "var", "P", "5", "var", "P", "9", "end"}, 5},
    {"another name is skipped", {"vyrbcppsetupparameters", "begin", "var", "P1", "7", "end"}, defaultValue},
    {"the loop goes on after another name",
     {"vyrbcppsetupparameters", "begin", "var", "P1", "7", "var", "P", "4", "end"}, 4},
    {"the word after another name is read as a keyword",
     {"vyrbcppsetupparameters", "var", "P1", "var", "P", "3", "end"}, 3},
    {"the word after a matching name is the value",
     {"vyrbcppsetupparameters", "begin", "var", "P", "end", "var", "P", "8", "end"}, 0},
    {"nothing after the section keyword", {"vyrbcppsetupparameters"}, defaultValue},
    {"the text ends before end", {"vyrbcppsetupparameters", "begin", "var", "P", "5"}, 5},
    {"the text ends after the name", {"vyrbcppsetupparameters", "begin", "var", "P"}, 0},
    {"the text ends after var", {"vyrbcppsetupparameters", "begin", "var"}, defaultValue},
    {"entries after end are not read", {"vyrbcppsetupparameters", "end", "var", "P", "5"}, defaultValue},
    {"capitalised keywords are skipped",
     {"vyrbcppsetupparameters", "Begin", "VAR", "P", "3", "END", "var", "P", "4", "end"}, 4},
    {"a name in capitals is another name",
     {"vyrbcppsetupparameters", "var", "p!", "3", "var", "P", "4", "end"}, 4},
    {"section keyword in another case", {"VyrbcppSetupParameters", "begin", "var", "P", "5", "end"}, defaultValue},
    {"no section keyword", {"begin", "var", "P", "5", "end"}, defaultValue},
    {"empty text", {}, defaultValue},
};

// A new block for every case, so each load starts from the default 2.
TEST_F(SetupParameterTest, LoadReadsTheSection) {
  for (const Subject& s : subjects) {
    SCOPED_TRACE(s.module);
    ResetHost();
    Module module(s.module);
    for (const LoadCase& c : loadCases) {
      SCOPED_TRACE(c.what);
      BlockInstance block(module, s.signature);
      Load(block, Words(s, c.words));
      EXPECT_EQ(Saved(block), c.value);
    }
  }
}

// Which words are read as keywords (1) and which as a name or a value (0), and where reading stops.
TEST_F(SetupParameterTest, LoadReadsKeywordsNamesAndValuesAndStopsAtTheRightWord) {
  struct Case {
    const char* what;
    std::vector<std::string> words;
    std::vector<int32_t> flags;
  };
  // Trace of "full section": the flags for the keyword, begin and var are 1, the name and 5 give
  // 0, and end gives 1. The trailing "var" gets no flag, so reading stops right after end. After
  // "P1", the 7 is read as a keyword (1).
  const Case cases[] = {
      {"full section", {"vyrbcppsetupparameters", "begin", "var", "P", "5", "end", "var"}, {1, 1, 1, 0, 0, 1}},
      {"a value end does not end the section",
       {"vyrbcppsetupparameters", "var", "P", "end", "end", "var"}, {1, 1, 0, 0, 1}},
      {"another name: its value is read as a keyword",
       {"vyrbcppsetupparameters", "var", "P1", "7", "end"}, {1, 1, 0, 1, 1}},
      {"a second entry's name is read, its value as a keyword",
       {"vyrbcppsetupparameters", "var", "P", "1", "var", "P", "2", "end"}, {1, 1, 0, 0, 1, 0, 1, 1}},
      {"stops at the end of the text", {"vyrbcppsetupparameters", "begin"}, {1, 1, 1}},
      {"no section: one word read", {"vyrbcppsetupparameterz", "var", "P", "5"}, {1}},
  };
  for (const Subject& s : subjects) {
    SCOPED_TRACE(s.module);
    ResetHost();
    Module module(s.module);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      BlockInstance block(module, s.signature);
      Host().readFlags.clear();
      Host().logging = true;
      Host().log.clear();
      Load(block, Words(s, c.words));
      EXPECT_EQ(Host().readFlags, c.flags);
      // rfind at position 0 tests for a prefix: every host call the load makes must be a
      // vyrGetTextWord whose first argument is 0.
      for (const std::string& line : Host().log) EXPECT_EQ(line.rfind("vyrGetTextWord(0, ", 0), 0u) << line;
      Host().logging = false;
    }
  }
}

// The conversion skips leading whitespace and takes at most one sign, then digits up to the first
// other character. No digits gives 0. Larger numbers wrap modulo 2^32: 4294967297 is 2^32 + 1 and
// gives 1, and -4294967295 gives 1 as well.
TEST_F(SetupParameterTest, LoadConvertsTheValueWord) {
  const struct {
    std::string word;
    int32_t value;
  } cases[] = {
      {"12abc", 12},
      {"-3", -3},
      {"+4", 4},
      {"3.9", 3},
      {"x1", 0},
      {"", 0},
      {"-0", 0},
      {"007", 7},
      {" \t\v\f\r42", 42},
      {" -5", -5},
      {"- 5", 0},
      {"+-5", 0},
      {"--5", 0},
      {"5 6", 5},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"2147483648", std::numeric_limits<int32_t>::min()},  // wraps modulo 2^32
      {"4294967297", 1},
      {"-4294967295", 1},
  };
  for (const Subject& s : subjects) {
    SCOPED_TRACE(s.module);
    ResetHost();
    Module module(s.module);
    for (const auto& c : cases) {
      SCOPED_TRACE("word '" + c.word + "'");
      BlockInstance block(module, s.signature);
      // The name is passed directly because these words hold no placeholders.
      Load(block, {"vyrbcppsetupparameters", "begin", "var", s.name, c.word, "end"});
      EXPECT_EQ(Saved(block), c.value);
    }
  }
}

// The load ends by writing back the blockData it started with, even when the host changed it meanwhile.
TEST_F(SetupParameterTest, LoadKeepsTheBlockData) {
  for (const Subject& s : subjects) {
    SCOPED_TRACE(s.module);
    ResetHost();
    Module module(s.module);
    BlockInstance block(module, s.signature);
    // The pointer the block holds before any load, which every load must leave in place.
    void* const object = block.record.blockData;
    // One text sets 9 and one has no section keyword, so the path that reads entries and the path
    // that reads one word must both restore blockData.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"vyrbcppsetupparameters", "var", s.name, "9", "end"}, {"nothing"}}) {
      // While set, the host overwrites blockData during the load.
      Host().scribbleOn = &block.record.blockData;
      Load(block, words);
      Host().scribbleOn = nullptr;
      EXPECT_EQ(block.record.blockData, object) << words[0];
      block.record.blockData = object;  // put back for the calls that follow, had the load lost it
    }
    // The 9 from the first text survives the second load, which has no section and so changes
    // nothing.
    EXPECT_EQ(Saved(block), 9);
  }
}

// A null text is not read: no host call, and blockData and the parameter stay as they were.
TEST_F(SetupParameterTest, LoadOfANullTextReadsNothing) {
  for (const Subject& s : subjects) {
    SCOPED_TRACE(s.module);
    ResetHost();
    Module module(s.module);
    BlockInstance block(module, s.signature);
    // Sets 6 first so that an untouched value can be told apart from the default 2.
    Load(block, {"vyrbcppsetupparameters", "var", s.name, "6", "end"});
    void* const object = block.record.blockData;
    const int64_t calls = TotalCalls();
    // Mode 51 with a null text must still answer 0.
    EXPECT_EQ(block.Call(51, nullptr), 0);
    EXPECT_EQ(TotalCalls(), calls);
    EXPECT_EQ(block.record.blockData, object);
    EXPECT_EQ(Saved(block), 6);
  }
}

TEST_F(SetupParameterTest, ConfirmedDialogStoresTheEnteredValue) {
  for (const Subject& s : subjects) {
    SCOPED_TRACE(s.module);
    ResetHost();
    Module module(s.module);
    BlockInstance block(module, s.signature);
    Host().userValue = 17;
    Host().logging = true;
    EXPECT_EQ(block.Call(5), 1);
    // Expected sequence: create the form, add the edit field with the subject's label, show the
    // current value 2, run the form, read the field back, delete the form.
    const std::vector<std::string> expected = {
        "vyrFORMCreate(0, -1, -1, )",
        "vyrFORMAddEdit(form, 0, 1, 0, " + std::string(s.label) + ", 80)",
        "vyrSetObjectInt(form, 1, 0, 2)",
        "vyrCommandObject(form, 1)",
        "vyrGetObjectInt(form, 1, 0)",
        "vyrDeleteObject(form)",
    };
    EXPECT_EQ(Host().log, expected);
    Host().logging = false;
    EXPECT_EQ(Saved(block), 17);

    // The next dialog starts from the stored value. Any nonzero answer confirms, and the mode
    // gives exactly 1 for it.
    Host().logging = true;
    Host().log.clear();
    Host().userValue = -4;
    // A nonzero confirmation other than 1, to show that the mode still returns exactly 1.
    Host().confirmation = 7;
    EXPECT_EQ(block.Call(5), 1);
    ASSERT_GE(Host().log.size(), 3u);
    // The third call shows the 17 stored by the first dialog, not the default.
    EXPECT_EQ(Host().log[2], "vyrSetObjectInt(form, 1, 0, 17)");
    Host().logging = false;
    EXPECT_EQ(Saved(block), -4);
  }
}

TEST_F(SetupParameterTest, DialogStoresAnyValueAsEntered) {
  // Extreme and sign values are stored as entered, with no clamping.
  const int32_t values[] = {0, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
  for (const Subject& s : subjects) {
    SCOPED_TRACE(s.module);
    ResetHost();
    Module module(s.module);
    for (int32_t value : values) {
      BlockInstance block(module, s.signature);
      Host().userValue = value;
      EXPECT_EQ(block.Call(5), 1);
      EXPECT_EQ(Saved(block), value);
    }
  }
}

TEST_F(SetupParameterTest, CancelledDialogKeepsTheValueAndDeletesTheForm) {
  for (const Subject& s : subjects) {
    SCOPED_TRACE(s.module);
    ResetHost();
    Module module(s.module);
    BlockInstance block(module, s.signature);
    Load(block, {"vyrbcppsetupparameters", "var", s.name, "6", "end"});
    // With the dialog refused, vyrGetObjectInt is never called, so the entered 99 cannot reach the
    // parameter.
    Host().userConfirms = false;
    Host().userValue = 99;
    Host().logging = true;
    Host().log.clear();
    // Mode 5 answers 0 when cancelled and 1 when confirmed.
    EXPECT_EQ(block.Call(5), 0);
    const std::vector<std::string> expected = {
        "vyrFORMCreate(0, -1, -1, )",
        "vyrFORMAddEdit(form, 0, 1, 0, " + std::string(s.label) + ", 80)",
        "vyrSetObjectInt(form, 1, 0, 6)",
        "vyrCommandObject(form, 1)",
        "vyrDeleteObject(form)",
    };
    EXPECT_EQ(Host().log, expected);
    Host().logging = false;
    EXPECT_EQ(Saved(block), 6);
  }
}

TEST_F(SetupParameterTest, NoFormMeansNoDialog) {
  for (const Subject& s : subjects) {
    SCOPED_TRACE(s.module);
    ResetHost();
    Module module(s.module);
    BlockInstance block(module, s.signature);
    Host().formAvailable = false;
    Host().userValue = 99;
    Host().logging = true;
    EXPECT_EQ(block.Call(5), 0);
    // Only the create call is logged: with no form, nothing is shown, read or deleted.
    EXPECT_EQ(Host().log, std::vector<std::string>{"vyrFORMCreate(0, -1, -1, )"});
    Host().logging = false;
    EXPECT_EQ(Saved(block), defaultValue);
  }
}

// The parameter that the load sets is the one that the model reads.
TEST_F(SetupParameterTest, TheModelReadsTheLoadedValue) {
  {
    // agent_split with num set to 4: the one output row is expected to have 4 columns, following
    // the loaded value.
    Module module("agent_split");
    BlockInstance block(module, "{SSMDMMD}");
    Load(block, {"vyrbcppsetupparameters", "begin", "var", "num", "4", "end"});
    SetMatrix(block.Slot(2), {{0, 1}});
    block.Model();
    EXPECT_EQ(RowsOf(block.Slot(3)), 1);
    EXPECT_EQ(ColsOf(block.Slot(3)), 4);
  }
  {
    Module module("chart_data3");
    BlockInstance block(module, "{SSMDDMDMD}");
    Load(block, {"vyrbcppsetupparameters", "begin", "var", "a", "0", "end"});
    SetMatrix(block.Slot(2), {{1, 1, 1, 1}, {2, 2, 2, 2}});
    // Slot 3 is set to 5 before the model runs.
    block.Set(3, 5);
    SetMatrix(block.Slot(4), {{9, 0, 0}, {9, 0, 0}});  // column 0 reaches the limit at once
    block.Model();
    // One output row is expected with a loaded as 0.
    EXPECT_EQ(RowsOf(block.Slot(5)), 1);
  }
}

}  // namespace
