// The IL-input mode of vornixc.
//
// A stream file is either little-endian 32-bit tokens, or text: whitespace-
// separated hex tokens (with or without 0x) and ';' comments to the end of the
// line. A file of printable text only is read as text.
#include "tools/il_file_mode.h"

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "backend/ir/compile_passes.h"
#include "backend/ir/compiler_external.h"
#include "driver/client_constant_tables.h"
#include "il_disassemble_shader.h"
#include "platform/debug_files.h"
#include "platform/pvx.h"
#include "sc_interface.h"

namespace {

constexpr size_t kMaxStreamBytes = 1 << 20;

// The names of the internal result codes 0-21, which sc_result_codes maps.
constexpr const char* kResultNames[22] = {
    "ok", "internal", "out of memory", "register allocation", "does not fit", "index beyond limit",
    "loop nesting", "bool constant limit", "float constant limit", "int constant limit", "no constant register",
    "scheduling limit", "unsupported target", "unsupported operand", "no dynamic compare", "source modifier",
    "no position export", "thread index", "unsupported IL opcode", "LDS size", "pre-assigned exhausted",
    "IL rejected",
};

const char* ResultName(uint32_t external) {
  for (int i = 0; i < 22; ++i) {
    if (sc_result_codes[i] == external) return kResultNames[i];
  }
  return "unknown";
}

void* Allocate(void*, uint32_t size) { return std::calloc(1, size == 0 ? 1 : size); }
int Free(void*, void* p) {
  std::free(p);
  return 0;
}
int QueryRegistry(void*, const char*, uint32_t*) { return 0; }
void* OpenFile(void*, const char*, uint32_t) { return nullptr; }
bool CloseFile(void*, void*) { return false; }
uint32_t WriteFile(void*, void*, const void*, uint32_t, uint32_t) { return 0; }
uint32_t ReadFile(void*, void*, void*, uint32_t) { return 0; }

void Print(void*, const char* prefix, const char* format, va_list args) {
  if (prefix != nullptr) std::fputs(prefix, stdout);
  std::vprintf(format, args);
}

bool IsText(const char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (!std::isprint(c) && !std::isspace(c)) return false;
  }
  return size > 0;
}

// False on a word that is not a hex number of at most 8 digits.
bool ParseText(const char* data, size_t size, std::vector<uint32_t>* out) {
  size_t i = 0;
  while (i < size) {
    const char c = data[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == ';') {
      while (i < size && data[i] != '\n') ++i;
    } else {
      size_t j = i;
      while (j < size && !std::isspace(static_cast<unsigned char>(data[j])) && data[j] != ';') ++j;
      size_t k = i;
      if (j - k > 2 && data[k] == '0' && (data[k + 1] == 'x' || data[k + 1] == 'X')) k += 2;
      if (j - k == 0 || j - k > 8) return false;
      uint32_t v = 0;
      for (; k < j; ++k) {
        const char d = data[k];
        if (!std::isxdigit(static_cast<unsigned char>(d))) return false;
        v = v << 4 | static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(d)) ? d - '0'
                                                                                       : (std::tolower(d) - 'a' + 10));
      }
      out->push_back(v);
      i = j;
    }
  }
  return true;
}

}  // namespace

int CompileILFile(const std::string& path, int stage) {
  size_t size = 0;
  char* data = pvx::ReadRegularFile(path.c_str(), kMaxStreamBytes, &size);
  if (data == nullptr) {
    std::fprintf(stderr, "vornixc: cannot read '%s' (it must be a readable regular file of at most %zu bytes)\n",
                 path.c_str(), kMaxStreamBytes);
    return 2;
  }
  std::vector<uint32_t> tokens;
  bool parsed = true;
  if (IsText(data, size)) {
    parsed = ParseText(data, size, &tokens);
  } else if (size % 4 == 0) {
    for (size_t i = 0; i < size; i += 4) {
      const auto* b = reinterpret_cast<const unsigned char*>(data + i);
      tokens.push_back(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
    }
  } else {
    parsed = false;
  }
  os_free(data);
  if (!parsed) {
    std::fprintf(stderr, "vornixc: '%s' is neither a token file nor a text of hex tokens\n", path.c_str());
    return 2;
  }

  // The record the back end writes is chosen by the stage asked for, its
  // layout by the stream's own stage: a vertex stream into a pixel record
  // would write past it. A stage that contradicts the stream is refused.
  const int streamStage = tokens.size() > 1 ? static_cast<int>((tokens[1] >> 16) & 0xFFu) : -1;
  if (stage >= 0 && (streamStage == 0 || streamStage == 1) && stage != streamStage) {
    std::fprintf(stderr, "vornixc: '%s' is a %s stream; --stage %s names the other stage\n", path.c_str(),
                 streamStage == 0 ? "vertex" : "pixel", stage == 1 ? "fragment" : "vertex");
    return 2;
  }

  std::puts("IL:");
  const ILPrintCallback ilPrint = &Print;
  ILDisassembleShader(nullptr, tokens.data(), static_cast<uint32_t>(tokens.size()), &ilPrint);

  if (stage < 0) stage = tokens.size() > 1 && (tokens[1] >> 16) == 1 ? 1 : 0;
  _SC_SC2CLIENT_INTERFACE client = {};
  client.targetKind = SC_TARGET_ZENTHO;
  client.allocate = &Allocate;
  client.free = &Free;
  client.queryRegistry = &QueryRegistry;
  client.openFile = &OpenFile;
  client.closeFile = &CloseFile;
  client.writeFile = &WriteFile;
  client.readFile = &ReadFile;
  _SC_CLIENT2SC_CAPS caps = {};
  CompilerExternal* handle = SCCreate(&client, &caps);
  if (handle == nullptr) {
    std::fputs("vornixc: the back end refused the client\n", stderr);
    return 1;
  }
  // The records and the client's constant tables with the capacities the
  // driver layer gives them.
  auto vs = std::make_unique<_SC_ZENTHOVSHWSHADER>();
  auto ps = std::make_unique<_SC_ZENTHOPSHWSHADER>();
  _SC_HWSHADER* hw = stage == 1 ? &ps->common : &vs->common;
  ClientConstantTables tables;
  tables.Attach(hw);

  _SC_SRCSHADER src = {};
  src.ilStream = tokens.data();
  src.ilSize = static_cast<uint32_t>(tokens.size());
  const uint32_t result = SCCompileShader(handle, &src, hw);
  int status = 0;
  if (result != 0) {
    std::printf("result %u (%s)\n", result, ResultName(result));
    status = 1;
  } else {
    std::puts("machine code:");
    SCDumpHwShader(nullptr, hw, hw->code, nullptr, &Print);
    std::printf("instructions %u, alu %u, fetches %u, registers %u\n", hw->uNumInstructions, hw->uNumAluInstructions,
                hw->uNumVtxFetches + hw->uNumTexFetches, hw->uNumRegisters);
  }
  SCDestroy(handle);
  return status;
}
