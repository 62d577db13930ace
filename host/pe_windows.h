// Rewriting a loaded image's import and export tables, as the host's recorders need.
#pragma once
#include <windows.h>

namespace vyrhost::pe {

// Points every import of `dll`!`name` in `module` at `replacement`; false when there is none.
bool RouteImport(HMODULE module, const char* dll, const char* name, const void* replacement);

// Makes `module`'s export `name` lead to `replacement`, for every image that binds it afterwards.
// An export is an offset from the image in 32 bits: only where `replacement` lies within reach.
bool TakeExport(HMODULE module, const char* name, const void* replacement);

}  // namespace vyrhost::pe
