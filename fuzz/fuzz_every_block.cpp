// Every block of modules/deliverables.def is named by a block fuzz target: the targets' sources are
// built into this program, each giving only the names of its blocks.
#include <cstdio>
#include <set>
#include <string>

#include "deliverables.h"
#include "fuzz_host.h"

namespace vyrfuzz {

namespace {

std::set<std::string>& Named() {
  static std::set<std::string> named;
  return named;
}

}  // namespace

bool AddNames(const std::vector<Block>& blocks) {
  for (const Block& block : blocks) Named().insert(block.name);
  return true;
}

}  // namespace vyrfuzz

int main() {
  int missing = 0;
  for (const vyrhost::Deliverable& d : vyrhost::deliverables) {
    if (vyrfuzz::Named().count(d.block)) continue;
    std::fprintf(
        stderr, "%s (module %s): no fuzz target names the block; add its entry to the target of its family\n",
        d.block, d.name);
    ++missing;
  }
  return missing == 0 ? 0 : 1;
}
