// vornix_il_seeds: writes the final IL of shader pairs, as the link entry
// hands each stage to the back end, as files of little-endian 32-bit tokens:
// the seed corpus of the back-end fuzz target.
//
//   vornix_il_seeds OUTDIR [--examples DIR] [VERT FRAG]...
//
// It links the generated set of tools/seed_programs.h, the example pairs of
// DIR and the pairs given; OUTDIR/<name>_vertex and _fragment receive each
// pair's two streams (a given pair is named after its vertex file). A pair
// that does not compile or link is named on standard error and left out; the
// last line counts both. Exit status 0 when every file was written, 1 when
// one could not be, 2 for bad arguments or an unreadable shader file.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/seed_programs.h"

namespace {

constexpr char kUsage[] = "usage: vornix_il_seeds OUTDIR [--examples DIR] [VERT FRAG]...\n";

std::string Stem(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0) name.resize(dot);
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string dir = argv[1];
  std::vector<vornix_seeds::ShaderPair> pairs = vornix_seeds::SeedPrograms();
  int i = 2;
  if (i < argc && std::string(argv[i]) == "--examples") {
    if (i + 1 >= argc) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    if (!vornix_seeds::AppendExamplePairs(argv[i + 1], &pairs)) {
      std::fprintf(stderr, "vornix_il_seeds: cannot read the example pairs of '%s'\n", argv[i + 1]);
      return 2;
    }
    i += 2;
  }
  if ((argc - i) % 2 != 0) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  for (; i + 1 < argc; i += 2) {
    vornix_seeds::ShaderPair p{Stem(argv[i]), vornix_seeds::ReadShaderFile(argv[i]),
                               vornix_seeds::ReadShaderFile(argv[i + 1])};
    if (p.vertex.empty() || p.fragment.empty()) {
      std::fprintf(stderr, "vornix_il_seeds: cannot read '%s' or '%s'\n", argv[i], argv[i + 1]);
      return 2;
    }
    pairs.push_back(p);
  }
  const vornix_seeds::WriteCounts counts = vornix_seeds::WriteFinalIL(dir, pairs);
  std::printf("%u pairs written, %u not linked\n", counts.written, counts.notLinked);
  return counts.writeFailed == 0 ? 0 : 1;
}
