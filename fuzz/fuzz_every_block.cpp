// The block fuzz targets' sources built into one program, each giving only its blocks. Without
// arguments: every deliverable of modules/deliverables.def is fuzzed by a target, or the program
// names it. With --seeds <corpus folder>: every stored seed of a block target, in <folder>/<target>/,
// names, exactly, a module that the target fuzzes, or the program names the seed's file.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "deliverables.h"
#include "fuzz_host.h"

namespace vyrfuzz {

namespace {

// Each target's subjects by its name: its source file's name without ".cpp".
std::map<std::string, std::vector<Subject>>& Targets() {
  static std::map<std::string, std::vector<Subject>> targets;
  return targets;
}

int CheckDeliverables() {
  int missing = 0;
  for (const vyrhost::Deliverable& d : vyrhost::deliverables) {
    bool fuzzed = false;
    for (const auto& [target, subjects] : Targets())
      for (const Subject& s : subjects) fuzzed = fuzzed || std::strcmp(s.module, d.name) == 0;
    if (fuzzed) continue;
    std::fprintf(stderr,
                 "%s (block %s): no fuzz target fuzzes the module; add the block's entry to the target of "
                 "its family\n",
                 d.name, d.block);
    ++missing;
  }
  return missing == 0 ? 0 : 1;
}

int CheckSeeds(const std::filesystem::path& corpus) {
  int wrong = 0, seeds = 0;
  for (const auto& [target, subjects] : Targets()) {
    const std::filesystem::path folder = corpus / target;
    if (!std::filesystem::is_directory(folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::ifstream file(entry.path(), std::ios::binary);
      const std::vector<uint8_t> seed{std::istreambuf_iterator<char>(file), {}};
      ++seeds;
      const Subject* s = NamedSubject(seed.data(), seed.size(), subjects);
      const auto end = std::find(seed.begin(), seed.end(), 0);
      const std::string name(seed.begin(), end);
      if (s && end != seed.end() && name == s->module) continue;
      if (s)
        std::fprintf(stderr, "%s: names %s but runs %s\n", entry.path().c_str(), name.c_str(), s->module);
      else
        std::fprintf(stderr, "%s: names no module that %s fuzzes (%s)\n", entry.path().c_str(),
                     target.c_str(),
                     end == seed.end() ? "no 0 byte ends a name" : ("it names \"" + name + "\"").c_str());
      ++wrong;
    }
  }
  if (seeds == 0) {
    std::fprintf(stderr, "%s: no seeds of a block fuzz target\n", corpus.c_str());
    return 1;
  }
  return wrong == 0 ? 0 : 1;
}

}  // namespace

bool AddTarget(const char* source, const std::vector<Block>& blocks) {
  Targets()[std::filesystem::path(source).stem().string()] = SubjectsOf(blocks);
  return true;
}

}  // namespace vyrfuzz

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--seeds") == 0) return vyrfuzz::CheckSeeds(argv[2]);
  if (argc != 1) {
    std::fprintf(stderr, "usage: %s [--seeds <corpus folder>]\n", argv[0]);
    return 2;
  }
  return vyrfuzz::CheckDeliverables();
}
