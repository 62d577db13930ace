// The process's malloc family: glibc's own allocator, each allocation counted while counting is on
// and no host service runs on the calling thread (what a service allocates is the host's).
#include "counting_allocator.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

#include "host.h"

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* old, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* memory);
}

namespace {

std::atomic<bool> counting{false};
std::atomic<int64_t> allocations{0};

void Count() {
  if (counting.load(std::memory_order_relaxed) && vyrhost::serviceDepth == 0)
    allocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

// operator new and the C++ runtime allocate through these as well.
extern "C" {
void* malloc(size_t size) noexcept {
  Count();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept {
  Count();
  return __libc_calloc(count, size);
}
void* realloc(void* old, size_t size) noexcept {
  Count();
  return __libc_realloc(old, size);
}
void* memalign(size_t alignment, size_t size) noexcept {
  Count();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) noexcept {
  Count();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** memory, size_t alignment, size_t size) noexcept {
  Count();
  void* allocated = __libc_memalign(alignment, size);
  if (!allocated) return ENOMEM;
  *memory = allocated;
  return 0;
}
void free(void* memory) noexcept { __libc_free(memory); }
}

namespace vyrbench {

void StartCounting() {
  allocations = 0;
  counting = true;
}

int64_t StopCounting() {
  counting = false;
  return allocations;
}

}  // namespace vyrbench
