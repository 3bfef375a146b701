// Lists and dumps random hardware shader records. The input after its first
// byte is the record's bytes, copied into a heap block of exactly the size of
// the stage layout the record names; its constant tables are heap blocks of
// exactly the capacity the record gives (at most 32 entries) or null. The
// record goes through SCDumpHwShaderData and SCDumpHwShader, and its code,
// copied into a block of exactly min(CodeLenInByte, code area) bytes, through
// the disassembler with every listing option and through the decoder's
// operations, whose answers are checked against the image's bounds. The
// sanitizers catch any read outside the record, the tables or the code.
//
// First byte: bit 0 pixel (else vertex) record, bits 1-3 the listing options,
// bit 4 keep the record's own instruction set and shader type, bit 5 leave
// the tables with an even capacity null.
//
// Seeds: run with VX_FUZZ_WRITE_SEEDS=<dir> the target writes the images and
// records of the target's tests into <dir> and exits; the fuzz build does
// that after linking the target.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backend/target/machine_code.h"
#include "backend/target/zent_disassembler.h"
#include "fuzz/fuzz_check.h"
#include "include/sc_interface.h"
#include "tests/support/machine_code_samples.h"

namespace {

void Format(void*, const char* prefix, const char* format, va_list args) {
  char buffer[512];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  (void)prefix;
}

const SC_PRINT_FUNC kCallbacks[1] = {&Format};

template <class T>
T* Table(uint32_t& capacity, bool none, const uint8_t* fill, size_t fillSize) {
  capacity %= 33;
  if (none && capacity % 2 == 0) return nullptr;
  const size_t bytes = capacity * sizeof(T);
  auto* t = static_cast<T*>(std::malloc(bytes == 0 ? 1 : bytes));
  for (size_t i = 0; i < bytes; ++i) {
    reinterpret_cast<uint8_t*>(t)[i] = fillSize != 0 ? fill[(i * 7) % fillSize] : 0;
  }
  return t;
}

void Decode(const uint8_t* image, size_t length) {
  ZentShaderProcessor p;
  p.SetImage(image, length);
  for (unsigned long i = 0; i <= length / 6 + 1; ++i) {
    zent_cf_inst cf;
    const bool copied = p.DecodeCFInst(i, cf);
    CHECK(copied == ((i + 1) * 6 <= length));
    if (!copied) continue;
    ZentShaderProcessor::IsLastCF(cf);
    CHECK(ZentShaderProcessor::GetClauseInstType(cf, static_cast<unsigned>(i % 8)) <= 1);
  }
  for (unsigned i = 0; i <= length / 12 + 1; ++i) {
    zent_alu_inst alu;
    zent_fetch_inst fetch;
    const bool whole = (i + 1) * 12 <= length;
    CHECK(p.DecodeALUInst(image, i, &alu) == whole);
    CHECK(p.DecodeFetchInst(image, i, &fetch) == whole);
    if (!whole) continue;
    for (unsigned s = 0; s < 4; ++s) CHECK(ZentShaderProcessor::GetSrcAddr(alu, s) <= 0xFF);
    CHECK(ZentShaderProcessor::getALUVecOpCategory(alu) <= 9);
    CHECK(ZentShaderProcessor::getALUSclOpCategory(alu) <= 8);
    CHECK(ZentShaderProcessor::IsTexFetchInst(fetch) != ZentShaderProcessor::IsVtxFetchInst(fetch));
  }
  for (size_t at = 0; at <= length; at += 5) {
    for (unsigned n : {0u, 1u, 12u, 0xFFFFFFFFu}) {
      CHECK(p.ValidateAddressRange(image + at, n) == (at + n <= length));
    }
  }
}

// The control byte and the record's bytes up to its last non-zero byte.
void WriteSeed(const std::string& dir, const std::string& name, uint8_t control, const void* record,
               size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(record);
  size_t used = size;
  while (used > 0 && bytes[used - 1] == 0) --used;
  const std::string path = dir + "/seed_" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  CHECK(f != nullptr);
  std::fputc(control, f);
  std::fwrite(bytes, 1, used, f);
  std::fclose(f);
}

void WriteImageSeed(const std::string& dir, const std::string& name, uint8_t control,
                    const std::vector<uint8_t>& image) {
  auto vs = std::make_unique<_SC_ZENTHOVSHWSHADER>();
  vs->common.eInstSet = SC_TARGET_ZENTHO;
  vs->common.uShaderType = control & 1;
  std::memcpy(vs->common.code, image.data(), image.size());
  vs->common.CodeLenInByte = static_cast<uint32_t>(image.size());
  WriteSeed(dir, name, control, vs.get(), sizeof(_SC_ZENTHOPSHWSHADER));
}

void WriteSeeds(const std::string& dir) {
  using zcode::CfWord;
  using zcode::InstWord;
  WriteImageSeed(dir, "smallest", 0, vxtest::SmallestImage());
  WriteImageSeed(dir, "smallest_two_pass", 1 << 1 | 1, vxtest::SmallestImage());
  WriteImageSeed(dir, "two_clauses", 0,
                 vxtest::ImageOf({zcode::MakeExecCf(zcode::kCfExec, 1, 6, 0x002),
                                  zcode::MakeExecCf(zcode::kCfExecEnd, 7, 1, 0)},
                                 std::vector<InstWord>(7)));
  WriteImageSeed(dir, "multiply_hex", 3 << 1, vxtest::OneWordImage(vxtest::WorkedMul(3)));
  WriteImageSeed(dir, "vertex_fetch", 0, vxtest::OneWordImage(vxtest::WorkedVertexFetch(), 1, 1));
  CfWord unknown;
  unknown.Set(zcode::cf::kOpcode, 13);
  WriteImageSeed(dir, "control_words", 7 << 1,
                 vxtest::ImageOf({zcode::MakeLoopCf(5, true, 2), unknown,
                                  zcode::MakeJumpCf(3, false, 9, true),
                                  zcode::MakeAllocCf(1, zcode::kAllocPosition), zcode::MakeCallCf(6),
                                  zcode::MakeRetCf(), zcode::MakeLoopEndCf(1, 2, true, true),
                                  zcode::MakeExecCf(zcode::kCfExecEnd, 4, 0, 0)},
                                 {}));
  WriteImageSeed(dir, "clause_beyond", 0,
                 vxtest::ImageOf({zcode::MakeExecCf(zcode::kCfExecEnd, 0x7FF, 2, 0), CfWord{}}, {}));
  vxtest::SmallVertexRecord small;
  WriteSeed(dir, "small_vertex_record", 0, small.vs.get(), sizeof(_SC_ZENTHOVSHWSHADER));
  auto ps = std::make_unique<_SC_ZENTHOPSHWSHADER>();
  ps->common.eInstSet = SC_TARGET_ZENTHO;
  ps->common.uShaderType = 1;
  ps->numPsInSemantics = 2;
  ps->psInSemantics[0] = {6, 1, 0, {0x0D}, {0, 1, 8, 8}};
  ps->psInSemantics[1] = {99, 0, -1, {0x03}, {12, 0, 1, 2}};
  ps->numAbsConstants = 1;
  ps->AbsConstants[0].type = 1;
  WriteSeed(dir, "pixel_record", 1, ps.get(), sizeof(_SC_ZENTHOPSHWSHADER));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("VX_FUZZ_WRITE_SEEDS")) {
    WriteSeeds(dir);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t control = data[0];
  const uint8_t* bytes = data + 1;
  const size_t count = size - 1;
  const bool keepHead = (control & 0x10) != 0;

  // The stage layout: the record's own shader type when it is kept.
  uint32_t type = control & 1;
  if (keepHead) {
    type = 0;
    const size_t at = offsetof(_SC_HWSHADER, uShaderType);
    for (size_t i = 0; i < 4 && at + i < count; ++i) type |= uint32_t{bytes[at + i]} << (8 * i);
  }
  const size_t recordSize = type == 0 ? sizeof(_SC_ZENTHOVSHWSHADER) : sizeof(_SC_ZENTHOPSHWSHADER);
  auto* block = static_cast<uint8_t*>(std::calloc(1, recordSize));
  if (block == nullptr) return 0;
  std::memcpy(block, bytes, std::min(count, recordSize));
  auto* hw = reinterpret_cast<_SC_HWSHADER*>(block);
  if (!keepHead) {
    hw->eInstSet = SC_TARGET_ZENTHO;
    hw->uShaderType = type;
  }

  const bool none = (control & 0x20) != 0;
  const uint8_t* fill = hw->code;
  const size_t fillSize = sizeof hw->code;
  hw->IntrlFConstants = Table<_SC_INTERNAL_CONSTANT>(hw->maxIntrlFConstants, none, fill, fillSize);
  hw->IntrlIConstants = Table<_SC_INTERNAL_CONSTANT>(hw->maxIntrlIConstants, none, fill + 1, fillSize - 1);
  hw->IntrlBConstants = Table<_SC_INTERNAL_CONSTANT>(hw->maxIntrlBConstants, none, fill + 2, fillSize - 2);
  hw->DefFConstants = Table<_SC_DEF_CONSTANT>(hw->maxDefFConstants, none, fill + 3, fillSize - 3);
  hw->DefIConstants = Table<_SC_DEF_CONSTANT>(hw->maxDefIConstants, none, fill + 4, fillSize - 4);
  hw->DefBConstants = Table<_SC_DEF_CONSTANT>(hw->maxDefBConstants, none, fill + 5, fillSize - 5);

  SCDumpHwShaderData(nullptr, hw, &Format);
  SCDumpHwShader(nullptr, hw, hw->code, nullptr, &Format);

  const size_t length = std::min<size_t>(hw->CodeLenInByte, SC_CODE_AREA_BYTES);
  auto* image = static_cast<uint8_t*>(std::malloc(length == 0 ? 1 : length));
  std::memcpy(image, hw->code, length);
  ZentDisassembler disassembler;
  disassembler.Disassemble(reinterpret_cast<const uint64_t*>(image), static_cast<unsigned>(length),
                           (control >> 1) & 7, nullptr, kCallbacks, false);
  Decode(image, length);
  std::free(image);

  std::free(hw->IntrlFConstants);
  std::free(hw->IntrlIConstants);
  std::free(hw->IntrlBConstants);
  std::free(hw->DefFConstants);
  std::free(hw->DefIConstants);
  std::free(hw->DefBConstants);
  std::free(block);
  return 0;
}
