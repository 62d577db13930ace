// Fuzzes the setup text reader and the value conversion against references written from their
// rules: the value word (blanks, one sign, digits, wrapping modulo 2^32) and the section walk
// through the host's word reader (keywords, skipped words, the first entry winning).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "attach.h"
#include "host.h"
#include "host_services.h"
#include "setup_parameter.h"

namespace vyr {
// BindServices fills this table at startup, and LLVMFuzzerInitialize passes the same 525 as its
// length, so the two counts must change together.
ServiceAddress hostServiceTable[525];
}

namespace {

// Aborting makes libFuzzer keep the input as a crash, with the broken rule printed just before it.
void Expect(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

// Skips spaces and tab through carriage return, takes at most one sign, then reads digits up to
// the first non-digit; "12abc" gives 12, "-" gives 0, "3.9" gives 3.
int32_t ReferenceValue(const std::string& word) {
  size_t at = 0;
  while (at < word.size() && (word[at] == ' ' || (word[at] >= '\t' && word[at] <= '\r'))) ++at;
  bool negative = false;
  if (at < word.size() && (word[at] == '+' || word[at] == '-')) negative = word[at++] == '-';
  uint64_t value = 0;
  // Reducing at every step keeps value below 2^32, so value * 10 + 9 never overflows uint64_t;
  // "4294967297" gives 1.
  for (; at < word.size() && word[at] >= '0' && word[at] <= '9'; ++at) value = (value * 10 + uint64_t(word[at] - '0')) % 4294967296u;
  // Negation modulo 2^32: "-3" gives 4294967293, which the casts turn into -3; the outer modulo
  // keeps -0 at 0.
  if (negative) value = (4294967296u - value) % 4294967296u;
  return int32_t(uint32_t(value));
}

// The host's words: separated by line feeds; past the end, empty words.
struct Reader {
  const std::string& text;
  size_t at = 0;
  std::vector<int32_t> flags;

  // The flag is recorded before reading, so calls past the end count too, as the host's readFlags
  // do.
  std::string Next(int32_t keyword) {
    flags.push_back(keyword);
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    // Past the last word, at stays on text.size() and every later call returns an empty word.
    at = end < text.size() ? end + 1 : end;
    return word;
  }
};

struct Loaded {
  size_t end;  // where the reader stopped; 0 when there is no section
  int32_t value;
  std::vector<int32_t> flags;
};

// A missing header returns end 0 with the value untouched. Keywords are compared case-sensitively,
// so "END", "VAR" and "begin" are skipped words. After a later duplicate name, its value word is
// not consumed: the loop reads it next as a keyword, so a value reading "end" ends the section.
Loaded ReferenceLoad(const std::string& text, const std::string& name, int32_t value) {
  Reader reader{text, 0, {}};
  if (reader.Next(1) != "vyrbcppsetupparameters") return {0, value, reader.flags};
  bool read = false;
  for (;;) {
    const std::string word = reader.Next(1);
    if (word.empty() || word == "end") return {reader.at, value, reader.flags};
    if (word != "var") continue;
    const std::string entry = reader.Next(0);
    if (read || entry != name) continue;
    read = true;
    value = ReferenceValue(reader.Next(0));
  }
}

std::string Text(FuzzedDataProvider& in) {
  static const char* const words[] = {"vyrbcppsetupparameters", "begin", "var", "end", "a", "num", "END",
                                      "Begin", "VAR", "", "12abc", "-3", "+4", "3.9", "x1", " \t7",
                                      "2147483648", "-2147483648", "4294967297", "-"};
  // Half the inputs are raw strings; the rest are built from words near the reader's edge cases.
  if (in.ConsumeBool()) return in.ConsumeRandomLengthString(200);
  std::vector<std::string> text;
  const int count = in.ConsumeIntegralInRange(0, 16);
  for (int i = 0; i < count; ++i) {
    // The range includes std::size(words), and that pick adds a random word of up to 12
    // characters.
    const size_t pick = in.ConsumeIntegralInRange<size_t>(0, std::size(words));
    text.push_back(pick < std::size(words) ? std::string(words[pick]) : in.ConsumeRandomLengthString(12));
  }
  return vyrhost::MakeText(text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Expect(vyr::BindServices(vyr::hostServiceTable, 525) == 1, "every service is bound");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string word = in.ConsumeRandomLengthString(40);
  Expect(vyr::ParseSetupValue(word.c_str()) == ReferenceValue(word.c_str()), "a value word converts by its rules");

  // Clears readFlags, among the rest, so the comparison below sees only this load's calls.
  vyrhost::ResetHost();
  const std::string name = in.ConsumeBool() ? "a" : "num";
  const int32_t initial = in.ConsumeIntegral<int32_t>();
  // Rebuilding from c_str() cuts the text at its first zero, so reference and reader see the same
  // characters.
  const std::string text = Text(in).c_str();  // the host hands over a zero-terminated text
  const Loaded expected = ReferenceLoad(text, name, initial);
  int32_t value = initial;
  const char* end = vyr::LoadSetupParameter(text.c_str(), name.c_str(), value);
  Expect(value == expected.value, "the parameter holds the value of its first entry");
  Expect(end == text.c_str() + expected.end, "the reader stops after the section");
  Expect(vyrhost::Host().readFlags == expected.flags, "keywords, names and values are read as such");
  return 0;
}
