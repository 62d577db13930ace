// The binary contract with the host: calling convention, export marks and the host's records.
#pragma once
#include <cstdint>

#if defined(__i386__)
#define VYR_STDCALL __attribute__((stdcall))
#else
#define VYR_STDCALL
#endif

// A module's exports: on Windows its .def file names them; on POSIX they are the visible symbols.
// A host executable's exports: the service names the modules bind.
#if defined(_WIN32)
#define VYR_MODULE_EXPORT
#define VYR_HOST_EXPORT __declspec(dllexport)
#else
#define VYR_MODULE_EXPORT __attribute__((visibility("default")))
#define VYR_HOST_EXPORT __attribute__((visibility("default")))
#endif

namespace vyr {

// int32 rows, int32 cols, then rows x cols 8-byte elements in row-major order at byte 8.
struct MatrixBuffer {
  int32_t rows;
  int32_t cols;
};

// 8 bytes at any alignment: the VarArea places slots two bytes off an 8-byte boundary.
struct __attribute__((packed)) MatrixSlot {
  MatrixBuffer* buffer;  // null: the matrix has no data
#if UINTPTR_MAX == 0xFFFFFFFFu
  uint32_t hostWord;  // the host's, never touched
#endif
};
static_assert(sizeof(MatrixSlot) == 8 && alignof(MatrixSlot) == 1);

// Filled by the host in vyrGetVarArrayAccessData; block code never reads it.
struct ArrayAccessData {
  unsigned char bytes[20];
};

// The host's per-instance record.
struct HostBlockRecord {
  unsigned char* varArea;
  void* blockData;
};

using ServiceAddress = void (*)();

}  // namespace vyr
