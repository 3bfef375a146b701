// Compiles and links one vertex and fragment shader pair through the client
// entry table of an installed library, as a GL ES driver does, and checks that
// the link succeeded with linker data and a program binary that reloads.
//   consumer VERT FRAG   (exit status 0 on success)
#include <vornix_sc/program_binary.h>
#include <vornix_sc/sc_client_api.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool ReadFile(const char* path, std::string& text) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::stringstream s;
  s << f.rdbuf();
  text = s.str();
  return true;
}

// The limits of a Zentho device as a driver would hand them over.
_sh_target_settings_t Device() {
  _sh_target_settings_t t{};
  t.maxVertexAttribs = 16;
  t.maxVertexUniformVectors = 128;
  t.vertexConstantCount = 256;
  t.maxVaryingVectors = 8;
  t.maxFragmentUniformVectors = 64;
  t.fragmentConstantCount = 224;
  t.maxDrawBuffers = 1;
  t.maxVertexOutputComponents = 32;
  t.maxFragmentInputComponents = 32;
  t.minTexelOffset = -8;
  t.maxTexelOffset = 7;
  t.frontEndTargetWord = 16384;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: consumer VERT FRAG\n");
    return 2;
  }
  std::string sources[2];
  for (int s = 0; s < 2; ++s) {
    if (!ReadFile(argv[1 + s], sources[s])) {
      std::fprintf(stderr, "cannot read %s\n", argv[1 + s]);
      return 2;
    }
  }
  scClientAPIFunctions api{};
  scGetClientAPIFunctions(&api);
  if (api.version != 1 || api.compileShaderSource == nullptr || api.linkShaders == nullptr) {
    std::fprintf(stderr, "entry table not filled\n");
    return 1;
  }
  const _sh_target_settings_t target = Device();
  const _panelSettings_t panel{};
  char log[4096] = {};
  SCL_Compiled_Program* objects[2] = {};
  for (uint32_t s = 0; s < 2; ++s) {
    objects[s] = api.compileShaderSource(s, sources[s].c_str(),
                                         static_cast<int32_t>(sources[s].size()), log,
                                         sizeof log, &panel, &target);
    if (objects[s] == nullptr) {
      std::fprintf(stderr, "compile of %s failed:\n%s\n", argv[1 + s], log);
      return 1;
    }
  }
  _linker_data2_t* linked = nullptr;
  const int32_t result =
      api.linkShaders(&linked, log, sizeof log, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, objects[0], objects[1], &panel, &target, nullptr, nullptr, nullptr);
  int status = 0;
  if (result != 0 || linked == nullptr || std::strstr(log, "Link was successful.") == nullptr) {
    std::fprintf(stderr, "link failed (%d):\n%s\n", result, log);
    status = 1;
  } else {
    // The program binary of the linked program reloads.
    std::vector<int> ints(linked->num_attributes + 1u);
    void* binary = nullptr;
    uint32_t size = 0;
    _linker_data2_t* reloaded = nullptr;
    if (api.buildProgramBinary(linked, ints.data(), "consumer", nullptr, &size, &binary) != 0 ||
        api.loadProgramBinary(size, binary, &reloaded, static_cast<int>(ints.size()),
                              ints.data(), nullptr, nullptr) != 0 ||
        reloaded->num_attributes != linked->num_attributes) {
      std::fprintf(stderr, "program binary did not round-trip\n");
      status = 1;
    }
    api.freeLinkerData(reloaded);
    api.destroyProgramBinary(binary);
    std::printf("linked: %u attributes, %u uniforms, %u samplers, program binary %u bytes\n",
                linked->num_attributes, linked->num_uniforms, linked->num_samplers, size);
  }
  api.freeLinkerData(linked);
  api.freeShaderObject(objects[0]);
  api.freeShaderObject(objects[1]);
  return status;
}
