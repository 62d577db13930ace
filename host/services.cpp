// The service names that the host executable exports. Every name of the list is exported; the
// services that blocks call do what they promise, every other one fails the run if it is called.
// A host variant that lacks a name is built with -D<name>=<other>: the export is renamed while the
// list's own strings stay as they are.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fpu.h"
#include "host.h"
#include "host_services.h"
#include "store.h"

using vyr::ArrayAccessData;
using vyr::MatrixSlot;

namespace {

// Aborts the run, so a call of a service that has no real body ends it instead of returning an
// undefined value.
[[noreturn]] void Unexpected(const char* name) {
  std::fprintf(stderr, "simulated host: unexpected call of %s\n", name);
  std::abort();
}

// A null pointer becomes the text "null", so logging and recording never read through it.
std::string Text(const char* s) { return s ? s : "null"; }

// Builds "service(a, b)" from the parts, for example Write("f", "x", "1") gives "f(x, 1)". The
// separator is empty only before the first part, and the void cast keeps it used when no parts are
// passed.
template <class... Parts>
void Write(const char* service, const Parts&... parts) {
  std::string line = std::string(service) + "(";
  const char* separator = "";
  ((line += separator, line += parts, separator = ", "), ...);
  (void)separator;
  vyrhost::Host().log.push_back(line + ")");
}

// Marks the service as running for the rest of its body, counts the call, plays the scribbling
// host if asked, and records the call when logging; the arguments are only formatted then.
#define VYR_CALLED(name, ...)                                                             \
  const vyrhost::ServiceScope inService;                                                  \
  do {                                                                                    \
    constexpr int position = vyr::ServicePosition(#name);                                 \
    static_assert(position > 0);                                                          \
    vyrhost::HostState& host = vyrhost::Host();                                           \
    ++host.calls[position];                                                               \
    if (host.scribbleOn) *host.scribbleOn = reinterpret_cast<void*>(uintptr_t{0xBAD0});   \
    if (host.recordFpu) RecordFpu(host);                                                  \
    if (host.logging) Write(#name __VA_OPT__(, ) __VA_ARGS__);                            \
  } while (0)

// The decimal text of a value, for the log.
std::string N(int64_t value) { return std::to_string(value); }

// Records the x87 control word, and MXCSR when doubles use SSE, as the service sees them on entry.
// If asked, it then overwrites them. For x87, the low six bits are kept and the rest come from
// x87High: control 0x027F with x87High 0x0C00 gives 0x0C3F. For MXCSR, only mxcsrModeBits are
// replaced.
void RecordFpu(vyrhost::HostState& host) {
  const uint16_t control = vyr::fpu::ReadX87Control();
  host.x87Seen.push_back(control);
  if constexpr (vyr::fpu::usesSse) host.mxcsrSeen.push_back(vyr::fpu::ReadMxcsr());
  if (host.x87High) vyr::fpu::WriteX87Control(uint16_t((control & 0x3F) | (*host.x87High & 0xFFC0)));
  constexpr uint32_t bits = vyrhost::mxcsrModeBits;
  if (vyr::fpu::usesSse && host.mxcsrModes)
    vyr::fpu::WriteMxcsr((vyr::fpu::ReadMxcsr() & ~bits) | (*host.mxcsrModes & bits));
}


// The reader's current word lives here until the next read.
struct CurrentWord {
  // Kept per thread, so the pointer vyrGetTextWord returns stays valid until that thread's next
  // read.
  std::string text;
};

// Its address is the handle vyrFORMCreate hands out. The form services compare against it to log
// "form" or "?".
char theForm;  // the one form; its field lives in the host state

}  // namespace

// Every entry of host_services.def becomes an exported function. Untyped entries abort when
// called. Typed entries are only declared here, and the definitions below must match their listed
// result and parameters.
#define VYR_SERVICE(position, name) \
  extern "C" VYR_HOST_EXPORT void VYR_STDCALL name() { Unexpected(#name); }
#define VYR_TYPED_SERVICE(position, name, result, parameters) \
  extern "C" VYR_HOST_EXPORT result VYR_STDCALL name parameters;
#include "host_services.def"
#undef VYR_SERVICE
#undef VYR_TYPED_SERVICE

// Copies the eight bytes of hugeValue bit for bit into the caller's double.
extern "C" int32_t VYR_STDCALL vyrGetHugeDouble(double* value) {
  VYR_CALLED(vyrGetHugeDouble);
  std::memcpy(value, &vyrhost::Host().hugeValue, 8);
  return 1;
}

extern "C" int32_t VYR_STDCALL vyrStopCalc() {
  VYR_CALLED(vyrStopCalc);
  return 1;
}

// The message is recorded, not shown. The flags are stored as unsigned.
extern "C" int32_t VYR_STDCALL vyrMessageBox(const char* text, const char* caption, int32_t flags) {
  VYR_CALLED(vyrMessageBox, Text(text), Text(caption), N(flags));
  vyrhost::Host().hostMessages.push_back({Text(text), Text(caption), uint32_t(flags)});
  return 1;
}

// savedWords and savedFlags grow together, one entry each per call.
extern "C" int32_t VYR_STDCALL vyrWriteBlockDataText(const char* word, int32_t notFirst) {
  VYR_CALLED(vyrWriteBlockDataText, Text(word), N(notFirst));
  vyrhost::Host().savedWords.push_back(Text(word));
  vyrhost::Host().savedFlags.push_back(notFirst);
  return 1;
}

// Adds two entries to savedWords, the name and then the value as decimal text, and nothing to
// savedFlags.
extern "C" int32_t VYR_STDCALL vyrWriteWordValueText(const char* name, int32_t value) {
  VYR_CALLED(vyrWriteWordValueText, Text(name), N(value));
  vyrhost::Host().savedWords.push_back(Text(name));
  vyrhost::Host().savedWords.push_back(N(value));
  return 1;
}

// Words are separated by line feeds; the end of the text reads as the empty word.
extern "C" const char* VYR_STDCALL vyrGetTextWord(const char* position, const char** next, int32_t zero,
                                                  int32_t keyword) {
  VYR_CALLED(vyrGetTextWord, N(zero), N(keyword));
  if (!position) Unexpected("vyrGetTextWord at a null position");
  vyrhost::Host().readFlags.push_back(keyword);
  // The word runs up to the next line feed or the terminator. For "ab\ncd", the word is "ab" and
  // next points at "cd". At the end, next stays on the terminator, so further reads keep giving
  // the empty word.
  const char* end = position + std::strcspn(position, "\n");
  std::string& word = vyrhost::PerThread<CurrentWord>().text;
  word.assign(position, end);
  *next = *end ? end + 1 : end;
  return word.c_str();
}

extern "C" void* VYR_STDCALL vyrFORMCreate(int32_t a, int32_t b, int32_t c, const char* title) {
  VYR_CALLED(vyrFORMCreate, N(a), N(b), N(c), Text(title));
  // Returns null when formAvailable is off, which lets a test play a host that cannot create the
  // form.
  return vyrhost::Host().formAvailable ? &theForm : nullptr;
}

extern "C" int32_t VYR_STDCALL vyrFORMAddEdit(void* form, int32_t a, int32_t field, int32_t b, const char* label,
                                              int32_t width) {
  VYR_CALLED(vyrFORMAddEdit, form == &theForm ? "form" : "?", N(a), N(field), N(b), Text(label), N(width));
  return 1;
}

extern "C" int32_t VYR_STDCALL vyrSetObjectInt(void* object, int32_t field, int32_t a, int32_t value) {
  VYR_CALLED(vyrSetObjectInt, object == &theForm ? "form" : "?", N(field), N(a), N(value));
  // Stores the value whatever object and field are passed.
  vyrhost::Host().formField = value;
  return 1;
}

extern "C" int32_t VYR_STDCALL vyrCommandObject(void* object, int32_t command) {
  VYR_CALLED(vyrCommandObject, object == &theForm ? "form" : "?", N(command));
  vyrhost::HostState& host = vyrhost::Host();
  // Without confirmation, formField keeps its value and 0 is returned. Otherwise the scripted user
  // value replaces it, and the scripted confirmation is the result.
  if (!host.userConfirms) return 0;
  host.formField = host.userValue;
  return host.confirmation;
}

extern "C" int32_t VYR_STDCALL vyrGetObjectInt(void* object, int32_t field, int32_t a) {
  VYR_CALLED(vyrGetObjectInt, object == &theForm ? "form" : "?", N(field), N(a));
  return vyrhost::Host().formField;
}

extern "C" int32_t VYR_STDCALL vyrDeleteObject(void* object) {
  VYR_CALLED(vyrDeleteObject, object == &theForm ? "form" : "?");
  ++vyrhost::Host().formsDeleted;
  return 1;
}

extern "C" int32_t VYR_STDCALL vyrGetVarArrayAccessData(MatrixSlot* slot, ArrayAccessData* access) {
  VYR_CALLED(vyrGetVarArrayAccessData, vyrhost::store::Label(slot));
  // The block gets the same fixed byte in each of the 20 bytes, not real access data.
  std::memset(access->bytes, 0xA5, sizeof access->bytes);  // the host's own layout, all 20 bytes
  return 1;
}

extern "C" int32_t VYR_STDCALL vyrResizeVarArray(MatrixSlot* slot, int32_t rows, int32_t cols, int32_t keep,
                                                 int32_t zero) {
  VYR_CALLED(vyrResizeVarArray, vyrhost::store::Label(slot), N(rows), N(cols), N(keep), N(zero));
  // The store applies the scripted refusals and shortened sizes before any reallocation.
  return vyrhost::store::Resize(slot, rows, cols, keep);
}

extern "C" int32_t VYR_STDCALL vyrCopyVarArray(MatrixSlot* destination, MatrixSlot* source) {
  VYR_CALLED(vyrCopyVarArray, vyrhost::store::Label(destination), vyrhost::store::Label(source));
  return vyrhost::store::Copy(destination, source);
}

extern "C" int32_t VYR_STDCALL vyrVarArrayIndexCheck(MatrixSlot* slot, int32_t i, int32_t j, int32_t kind,
                                                     const char* name, int32_t zero) {
  VYR_CALLED(vyrVarArrayIndexCheck, vyrhost::store::Label(slot), N(i), N(j), N(kind), Text(name), N(zero));
  // The hook runs before the store's check, so a test can change state between the block's call
  // and the check.
  if (vyrhost::Host().onIndexCheck) vyrhost::Host().onIndexCheck();
  return vyrhost::store::IndexCheck(slot, i, j, kind);
}
