// Writing, reading and editing the setup parameter through the host's text and form services.
#include "setup_parameter.h"

#include <cstring>

#include "host_services.h"

namespace vyr {

namespace {
constexpr const char* sectionKeyword = "vyrbcppsetupparameters";

bool Same(const char* word, const char* keyword) { return std::strcmp(word, keyword) == 0; }

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

int32_t ParseSetupValue(const char* word) {
  while (IsBlank(*word)) ++word;
  const bool negative = *word == '-';
  if (*word == '-' || *word == '+') ++word;
  uint32_t value = 0;
  for (; *word >= '0' && *word <= '9'; ++word) value = value * 10u + uint32_t(*word - '0');
  return int32_t(negative ? 0u - value : value);
}

void SaveSetupParameter(const char* name, int32_t value) {
  host::vyrWriteBlockDataText(sectionKeyword, 0);
  host::vyrWriteBlockDataText("begin", 1);
  host::vyrWriteBlockDataText("var", 1);
  host::vyrWriteWordValueText(name, value);
  host::vyrWriteBlockDataText("end", 1);
}

const char* LoadSetupParameter(const char* text, const char* name, int32_t& value) {
  const char* position = text;
  // The host's next word (never null, empty at the end); flag 1 reads a keyword, 0 a name or value.
  auto next = [&position](int32_t keyword) {
    const char* after = position;
    const char* word = host::vyrGetTextWord(position, &after, 0, keyword);
    position = after;
    return word;
  };

  if (!Same(next(1), sectionKeyword)) return text;
  bool notYetRead = true;
  for (;;) {
    const char* word = next(1);
    if (*word == '\0' || Same(word, "end")) return position;
    if (!Same(word, "var")) continue;  // "begin" and unknown words are skipped
    if (!Same(next(0), name) || !notYetRead) continue;
    notYetRead = false;
    value = ParseSetupValue(next(0));
  }
}

int32_t EditSetupParameter(const char* label, int32_t& value) {
  void* form = host::vyrFORMCreate(0, -1, -1, "");
  if (!form) return 0;
  host::vyrFORMAddEdit(form, 0, 1, 0, label, 80);
  host::vyrSetObjectInt(form, 1, 0, value);
  const int32_t confirmed = host::vyrCommandObject(form, 1);
  if (confirmed) value = host::vyrGetObjectInt(form, 1, 0);
  host::vyrDeleteObject(form);
  return confirmed;
}

}  // namespace vyr
