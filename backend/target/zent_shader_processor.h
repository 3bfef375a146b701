// A small reader of a Zentho machine-code image: copies single CF and
// instruction words out of it, classifies fetch and CF words, extracts source
// operands and swizzles of ALU words and sorts ALU opcodes into categories.
// It is the base of the disassembler and serves any tool that inspects an
// image.
//
// The image is untrusted: a word is copied only when it lies wholly inside
// [code, code + codeSize); otherwise the copy answers false and copies nothing.
// The processor does not own the image, except the sample image that
// InitTestShader0 installs, which it frees with itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "backend/target/machine_code.h"

// A CF word as stored in the image (6 bytes).
struct zent_cf_inst {
  uint8_t bytes[zcode::kCfWordBytes];
  constexpr zcode::CfWord Word() const { return zcode::CfWord::Load(bytes); }
};
// An ALU or a fetch word as stored in the image (12 bytes).
struct zent_alu_inst {
  uint8_t bytes[zcode::kInstWordBytes];
  constexpr zcode::InstWord Word() const { return zcode::InstWord::Load(bytes); }
};
struct zent_fetch_inst {
  uint8_t bytes[zcode::kInstWordBytes];
  constexpr zcode::InstWord Word() const { return zcode::InstWord::Load(bytes); }
};
static_assert(sizeof(zent_cf_inst) == 6 && sizeof(zent_alu_inst) == 12 &&
              sizeof(zent_fetch_inst) == 12);

class ZentShaderProcessor {
 public:
  ZentShaderProcessor() = default;
  virtual ~ZentShaderProcessor();
  ZentShaderProcessor(const ZentShaderProcessor&) = delete;
  ZentShaderProcessor& operator=(const ZentShaderProcessor&) = delete;

  void Init() {}
  // Points the processor at an image of size bytes (not owned).
  void SetImage(const unsigned char* image, size_t size);

  // CF word `index` (bytes 6 * index onward).
  bool DecodeCFInst(unsigned long index, zent_cf_inst& out) const;
  // Instruction word `index` counted from base, in 12-byte steps.
  bool DecodeALUInst(const unsigned char* base, unsigned index, zent_alu_inst* out) const;
  bool DecodeFetchInst(const unsigned char* base, unsigned index, zent_fetch_inst* out) const;

  static bool IsTexFetchInst(const zent_fetch_inst& w);
  static bool IsVtxFetchInst(const zent_fetch_inst& w);
  // EXEC_END, COND_EXEC_END, COND_PRED_EXEC_END or opcode 14.
  static bool IsLastCF(const zent_cf_inst& w);

  // [p, p + length) lies inside the image.
  bool ValidateAddressRange(const unsigned char* p, unsigned length) const;

  // The fetch bit of clause slot 0-5 of an exec word: 1 fetch, 0 ALU (0 for
  // any other slot).
  static unsigned GetClauseInstType(const zent_cf_inst& exec, unsigned slot);
  // The source channel that a 2-bit swizzle code selects for a channel.
  static unsigned ComputeSwizFromHWSwiz(unsigned code, unsigned channel);
  // The number in source field 0 (source 1), 1 (source 2) or 2 (source 3): the
  // register number of a register source, the whole field of a constant (and
  // always of source 3 in a scalar constant form); 0 for any other source.
  static unsigned GetSrcAddr(const zent_alu_inst& w, unsigned source);
  static int getALUVecOpCategory(const zent_alu_inst& w);
  static int getALUSclOpCategory(const zent_alu_inst& w);

  // Installs the 36-byte sample image (owned; freed with the processor or by
  // the next call). Its bytes are not a valid program: only copy tests use it.
  void InitTestShader0();

  const unsigned char* code = nullptr;
  size_t codeSize = 0;

 private:
  bool Inside(const unsigned char* p, size_t length) const;
  bool CopyInstWord(const unsigned char* base, unsigned index, unsigned char* out) const;
  void ReleaseOwnedImage();
  unsigned char* ownedImage_ = nullptr;
};
