/*
 * Copies single words out of a machine-code image and answers questions about the copies. SetImage
 * or InitTestShader0 sets the code pointer and its size, and the decoders and the range check
 * measure against that pair. CF words are counted from the start of the image, ALU and fetch words
 * from a base the caller supplies. The static functions look only at a word already copied, so
 * they need no image.
 */
#include "backend/target/zent_shader_processor.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "backend/target/machine_code_names.h"

namespace {

// The decoder's sample image.
constexpr unsigned char kTestShader0[36] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x50, 0x14, 0x00, 0x00, 0x00,
    0x00, 0xf0, 0x00, 0x00, 0x00, 0x1b, 0x1b, 0x00, 0x10, 0x08, 0x08, 0x00,
    0x00, 0xf0, 0x01, 0x00, 0x00, 0x1b, 0x1b, 0x00, 0x13, 0x00, 0x00, 0x00};

}  // namespace

ZentShaderProcessor::~ZentShaderProcessor() { ReleaseOwnedImage(); }

// The view is cleared only while it still shows the owned block; an image set later through
// SetImage stays in place.
void ZentShaderProcessor::ReleaseOwnedImage() {
  if (ownedImage_ == nullptr) return;
  if (code == ownedImage_) {
    code = nullptr;
    codeSize = 0;
  }
  std::free(ownedImage_);
  ownedImage_ = nullptr;
}

// An owned sample image is not freed here; it waits for the next InitTestShader0 or the
// destructor.
void ZentShaderProcessor::SetImage(const unsigned char* image, size_t size) {
  code = image;
  codeSize = image != nullptr ? size : 0;
}

// Compared as addresses, so that a pointer outside the image is never formed
// by arithmetic on it.
bool ZentShaderProcessor::Inside(const unsigned char* p, size_t length) const {
  if (code == nullptr || p == nullptr) return false;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(code);
  const uintptr_t at = reinterpret_cast<uintptr_t>(p);
  // An address exactly at the end passes, but then only length 0 fits. Comparing the length with
  // the remaining bytes avoids a sum that could wrap: with 36 bytes and p at offset 30, length 6
  // passes and 7 fails.
  if (at < begin || at - begin > codeSize) return false;
  return length <= codeSize - (at - begin);
}

bool ZentShaderProcessor::DecodeCFInst(unsigned long index, zent_cf_inst& out) const {
  // The division drops a partial last word (40 bytes hold 6 CF words) and spares a multiplication
  // of an unchecked index.
  if (code == nullptr || index >= codeSize / zcode::kCfWordBytes) return false;
  std::memcpy(out.bytes, code + index * zcode::kCfWordBytes, zcode::kCfWordBytes);
  return true;
}

namespace {

// The address of word `index` from base when that whole word lies inside the
// image, else 0; computed on integers.
uintptr_t WordAddress(const unsigned char* code, size_t codeSize, const unsigned char* base,
                      unsigned index) {
  if (code == nullptr || base == nullptr) return 0;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(code);
  const uintptr_t from = reinterpret_cast<uintptr_t>(base);
  if (from < begin || from - begin > codeSize) return 0;
  // Widened to 64 bits before multiplying, since a large index times 12 would wrap in 32 bits.
  // With 36 bytes and a base at offset 12, index 1 ends at 36 and passes; index 2 would end at 48
  // and yields 0.
  const uint64_t offset = static_cast<uint64_t>(from - begin) +
                          static_cast<uint64_t>(index) * zcode::kInstWordBytes;
  if (offset + zcode::kInstWordBytes > codeSize) return 0;
  return begin + static_cast<uintptr_t>(offset);
}

}  // namespace

bool ZentShaderProcessor::CopyInstWord(const unsigned char* base, unsigned index,
                                       unsigned char* out) const {
  uintptr_t at = WordAddress(code, codeSize, base, index);
  if (at == 0 || out == nullptr) return false;
  // The address is turned back into an offset so that the pointer is derived from the image
  // itself.
  std::memcpy(out, code + (at - reinterpret_cast<uintptr_t>(code)), zcode::kInstWordBytes);
  return true;
}

bool ZentShaderProcessor::DecodeALUInst(const unsigned char* base, unsigned index,
                                        zent_alu_inst* out) const {
  // A null out is handed on as null, which CopyInstWord refuses.
  return CopyInstWord(base, index, out != nullptr ? out->bytes : nullptr);
}

bool ZentShaderProcessor::DecodeFetchInst(const unsigned char* base, unsigned index,
                                          zent_fetch_inst* out) const {
  return CopyInstWord(base, index, out != nullptr ? out->bytes : nullptr);
}

bool ZentShaderProcessor::IsTexFetchInst(const zent_fetch_inst& w) {
  return w.Word().Get(zcode::fetch::kOpcode) != 0;
}

bool ZentShaderProcessor::IsVtxFetchInst(const zent_fetch_inst& w) {
  return w.Word().Get(zcode::fetch::kOpcode) == 0;
}

bool ZentShaderProcessor::IsLastCF(const zent_cf_inst& w) {
  uint32_t op = w.Word().Opcode();
  return op == zcode::kCfExecEnd || op == zcode::kCfCondExecEnd ||
         op == zcode::kCfCondPredExecEnd || op == 14;
}

bool ZentShaderProcessor::ValidateAddressRange(const unsigned char* p, unsigned length) const {
  return Inside(p, length);
}

unsigned ZentShaderProcessor::GetClauseInstType(const zent_cf_inst& exec, unsigned slot) {
  if (slot >= static_cast<unsigned>(zcode::kMaxClauseWords)) return 0;
  // Each slot has two bits and the lower one is the type, so slot 3 reads bit 6.
  return (exec.Word().Get(zcode::cf::kExecSerialize) >> (2 * slot)) & 1u;
}

unsigned ZentShaderProcessor::ComputeSwizFromHWSwiz(unsigned code, unsigned channel) {
  return zcode::SwizzleChannel(code, channel);
}

unsigned ZentShaderProcessor::GetSrcAddr(const zent_alu_inst& w, unsigned source) {
  if (source > 2) return 0;
  const zcode::InstWord word = w.Word();
  const int s = static_cast<int>(source) + 1;  // source field 1-3
  const uint32_t field = word.Get(zcode::alu::kSrcField[s]);
  // In a scalar constant form the source 3 register bit holds a bit of the
  // temporary's number; source 3 is the constant.
  if (s == 3 && zcode::IsScalarConstantForm(word.Get(zcode::alu::kSclOpcode))) return field;
  if (word.Get(zcode::alu::kSrcIsReg[s]) != 0) return field & zcode::alu::kSrcRegNumberMask;
  return field;
}

int ZentShaderProcessor::getALUVecOpCategory(const zent_alu_inst& w) {
  return zcode::kVectorOpCategory[w.Word().Get(zcode::alu::kVecOpcode)];
}

int ZentShaderProcessor::getALUSclOpCategory(const zent_alu_inst& w) {
  return zcode::kScalarOpCategory[w.Word().Get(zcode::alu::kSclOpcode)];
}

void ZentShaderProcessor::InitTestShader0() {
  // Runs before the allocation: if that fails, a previous sample is gone, while a caller's image
  // remains set.
  ReleaseOwnedImage();
  void* image = std::malloc(sizeof kTestShader0);
  if (image == nullptr) return;
  std::memcpy(image, kTestShader0, sizeof kTestShader0);
  ownedImage_ = static_cast<unsigned char*>(image);
  code = ownedImage_;
  codeSize = sizeof kTestShader0;
}
