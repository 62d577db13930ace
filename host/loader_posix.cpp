// Loading a module as the POSIX stand-in contract says: dlopen, then DllMain(attach); a zero
// result fails the load. DllMain(detach) before dlclose.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host.h"

namespace vyrhost {

namespace {
using DllMainFunction = int32_t(VYR_STDCALL*)(void*, uint32_t, void*);

std::string ExecutableFolder() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string exe(path, n > 0 ? size_t(n) : 0);
  return exe.substr(0, exe.rfind('/') + 1);
}
}  // namespace

// The modules' allocations are theirs to make through the process's allocator, unseen here.
int64_t ModuleAllocations() { return -1; }

Module::Module(const std::string& name) {
  const std::string path = ExecutableFolder() + name + ".so";
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(), dlerror());
    return;
  }
  if (DllMain(1) == 0) {
    dlclose(handle_);
    handle_ = nullptr;
    return;
  }
  entry_ = reinterpret_cast<EntryPoint>(dlsym(handle_, "vyrbcppBlockEntryPoint"));
}

Module::~Module() {
  if (!handle_) return;
  DllMain(0);
  dlclose(handle_);
}

int32_t Module::DllMain(uint32_t reason) {
  auto dllMain = reinterpret_cast<DllMainFunction>(dlsym(handle_, "DllMain"));
  return dllMain ? dllMain(handle_, reason, nullptr) : 0;
}

}  // namespace vyrhost
