// The pieces of the C++ runtime that a module uses, in small forms of its own: the library's would
// bring exception handling into every module, and formatted output into the one that has it.
#include <cstdlib>
#include <exception>
#include <new>

// The block data object comes from malloc; a failure gives null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }

void operator delete(void* memory) noexcept { std::free(memory); }

void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

// The default terminate handler: the library's prints the exception's demangled type first, which
// nobody sees in the host, and brings the demangler and printf with it.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
