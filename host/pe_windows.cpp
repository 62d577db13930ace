// Import and export tables of loaded images, read and rewritten in place.
#include "pe_windows.h"

#include <cstdint>
#include <cstring>

namespace vyrhost::pe {

namespace {

// The module handle is the image's load address, so each relative address in the tables below
// becomes a pointer by adding it to this base.
unsigned char* Base(HMODULE module) { return reinterpret_cast<unsigned char*>(module); }

// Follows e_lfanew from the DOS header to the NT headers and returns the requested data directory
// by reference. A VirtualAddress of zero means the image has no such table.
const IMAGE_DATA_DIRECTORY& Directory(HMODULE module, int entry) {
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(Base(module));
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(Base(module) + dos->e_lfanew);
  return nt->OptionalHeader.DataDirectory[entry];
}

// Lifts the page protection for the size of one T, writes, then restores the protection that the
// first call reported, so read-only tables can be rewritten in place.
template <class T>
void Overwrite(T* at, T value) {
  DWORD protection;
  VirtualProtect(at, sizeof *at, PAGE_READWRITE, &protection);
  *at = value;
  VirtualProtect(at, sizeof *at, protection, &protection);
}

}  // namespace

bool RouteImport(HMODULE module, const char* dll, const char* name, const void* replacement) {
  const IMAGE_DATA_DIRECTORY& imports = Directory(module, IMAGE_DIRECTORY_ENTRY_IMPORT);
  if (!imports.VirtualAddress) return false;
  bool routed = false;
  // Descriptors end at one whose Name is zero. Every descriptor whose DLL name matches, compared
  // without case, is searched, so repeated descriptors for one DLL are all routed.
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(Base(module) + imports.VirtualAddress); d->Name; ++d) {
    if (_stricmp(reinterpret_cast<const char*>(Base(module) + d->Name), dll) != 0) continue;
    // OriginalFirstThunk lists the names and FirstThunk the addresses that calls go through. The
    // two arrays are parallel, so they advance together and end at a zero entry.
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(Base(module) + d->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(Base(module) + d->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      // An import by ordinal carries no name to compare with, so it is skipped.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(Base(module) + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) != 0) continue;
      // Only the address slot changes and the name array stays, so a later call still finds the
      // entry.
      Overwrite(&slots->u1.Function, static_cast<decltype(slots->u1.Function)>(reinterpret_cast<uintptr_t>(replacement)));
      routed = true;
    }
  }
  return routed;
}

bool TakeExport(HMODULE module, const char* name, const void* replacement) {
  // Export entries are 32-bit offsets from the base. A replacement below the base wraps to a huge
  // unsigned offset and is refused as well. For example, base 0x10000000 and replacement
  // 0x10012340 give 0x12340.
  const uintptr_t offset = reinterpret_cast<uintptr_t>(replacement) - reinterpret_cast<uintptr_t>(module);
  if (offset > UINT32_MAX) return false;
  const IMAGE_DATA_DIRECTORY& directory = Directory(module, IMAGE_DIRECTORY_ENTRY_EXPORT);
  if (!directory.VirtualAddress) return false;
  const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(Base(module) + directory.VirtualAddress);
  const auto* names = reinterpret_cast<const DWORD*>(Base(module) + exports->AddressOfNames);
  const auto* ordinals = reinterpret_cast<const WORD*>(Base(module) + exports->AddressOfNameOrdinals);
  auto* functions = reinterpret_cast<DWORD*>(Base(module) + exports->AddressOfFunctions);
  // Names are searched linearly and only the first match is taken. ordinals[i] is an index into
  // functions for the name at i.
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    if (std::strcmp(reinterpret_cast<const char*>(Base(module) + names[i]), name) != 0) continue;
    // Only the table entry changes, so lookups and bindings made after this call see the
    // replacement, while addresses already resolved stay as they were.
    Overwrite(&functions[ordinals[i]], static_cast<DWORD>(offset));
    return true;
  }
  return false;
}

}  // namespace vyrhost::pe
