// The hardware part of the cache-hit logging for the later generation: the
// vertex and pixel records are rebuilt from the cached program's linker data
// and their listings logged. The linker data may have come from an
// application's program binary, so every count it holds is bounded by the
// room of the rebuilt array and by the variant's own count.
#include <cstdio>
#include <cstring>
#include <new>

#include "backend/ir/compiler_external.h"
#include "driver/debug_dumps.h"
#include "driver/tolvi_generation.h"

namespace {

// Used for counts read from the linker data before they drive a loop over a fixed array. With room
// 16, a count of 20 gives 16 and a count of 5 stays 5.
uint32_t Capped(uint32_t count, uint32_t room) { return count < room ? count : room; }

// Fills the head that vertex and pixel records share, through a cast, so whichever record is
// passed has to begin with that layout. The record must arrive zeroed: constant bits are only set
// here, never cleared.
void WriteHead(void* record, uint32_t shaderType, uint32_t instructionSet, uint32_t codeLength,
               uint32_t numConstants, uint32_t lowConstants, uint32_t highBase) {
  auto* h = reinterpret_cast<_SC_HWSHADER*>(record);
  h->uShaderType = shaderType;
  h->eInstSet = instructionSet;
  h->CodeLenInByte = codeLength;
  // The linker data keeps constant ranges rather than the exact bits, so gaps inside a range come
  // back as used. With 200 constants, 10 low ones and a high base of 192, registers 0-9 and
  // 192-199 are marked. A base of 0, stored when no high register was found, marks everything
  // below numConstants. The bound of 288 is the nine 32-bit words of the usage map.
  for (uint32_t r = 0; r < numConstants && r < 288; ++r)
    if (r < lowConstants || r >= highBase) SetMapBit(h->fConstantUsage, static_cast<int>(r));
}

// One heap block holding the records and the arrays they point into. The records own nothing:
// deleting the block releases the arrays, while the code remains with the linker data. For that
// reason they must not go to TolviFreeHardwareShader, which frees the code and each array
// separately.
struct Rebuilt {
  _SC_TOLVI_VSHWSHADER vertex[2] = {};  // kind 4, kind 0
  _SC_TOLVI_PSHWSHADER pixel = {};
  _SC_TOLVI_INPUT vsInputs[2][SC_TOLVI_VS_INPUTS] = {};
  _SC_TOLVI_VS_OUTPUT vsOutputs[2][SC_TOLVI_VS_OUTPUTS] = {};
  _SC_TOLVI_INPUT psInputs[SC_TOLVI_PS_INPUTS] = {};
  _SC_TOLVI_PS_OUTPUT psOutputs[SC_TOLVI_PS_OUTPUTS] = {};
};

// Reverses TolviSetupVertexStreamAndCntl for variant i: control words go back into record fields,
// and the input and output lists are rebuilt from attributes and varying vectors. The caller's
// arrays must outlive the record, which keeps pointers to them.
void RebuildVertex(const _linker_data2_t& d, uint32_t i, uint32_t instructionSet,
                   _SC_TOLVI_VSHWSHADER* r, _SC_TOLVI_INPUT* inputs, _SC_TOLVI_VS_OUTPUT* outputs) {
  const uint32_t* w = d.vertex_cntl[i].words;
  // The holder is the stream's own code pointer; the code stays the linker data's.
  r->code_holder = reinterpret_cast<_SC_TOLVI_CODE_HOLDER*>(
      const_cast<uint8_t**>(&d.vertex_code[i].code));
  r->hw_word1 = w[SH_VCNTL_TOLVI_HW_WORD1];
  r->hw_word0 = w[SH_VCNTL_TOLVI_HW_WORD0];
  r->hw_word2 = w[SH_VCNTL_TOLVI_HW_WORD2];
  r->hw_word3 = w[SH_VCNTL_TOLVI_HW_WORD3];
  WriteHead(r, 0, instructionSet, d.vertex_code[i].code != nullptr ? d.vertex_code[i].size : 0,
            d.program_words[SH_PROGWORD_TOLVI_VS_NUM_CONSTANTS],
            d.program_words[SH_PROGWORD_TOLVI_VS_LOW_CONSTANTS],
            d.program_words[SH_PROGWORD_TOLVI_VS_HIGH_CONSTANT_BASE]);
  const uint32_t attributes = d.attributes != nullptr ? Capped(d.num_attributes, SC_TOLVI_VS_INPUTS) : 0;
  for (uint32_t a = 0; a < attributes; ++a) {
    // An attribute without a register holds -1, which turns into 0xFFFFFFFF here and so differs
    // from the 0xFC that the filler stores for an absent special input.
    const uint32_t reg = static_cast<uint32_t>(d.attributes[a].hw_register);
    uint32_t special = 0;
    if (reg == w[SH_VCNTL_TOLVI_SPECIAL_INPUT_1]) special = 1;
    else if (reg == w[SH_VCNTL_TOLVI_SPECIAL_INPUT_3]) special = 3;
    else if (reg == w[SH_VCNTL_TOLVI_SPECIAL_INPUT_2]) special = 2;
    inputs[a].reg = reg;
    // The special kind belongs in the top byte, where the fillers read it back with a shift by 24;
    // kind 2 gives 0x02000000.
    inputs[a].semantic = special << 24;
  }
  r->inputs = inputs;
  r->num_inputs = attributes;
  const _sh_varying_vector_info_t* vectors = d.varying_vectors[i];
  const uint32_t count = vectors != nullptr ? Capped(d.num_varying_vectors[i], SC_TOLVI_VS_OUTPUTS) : 0;
  for (uint32_t v = 0; v < count; ++v) {
    _SC_TOLVI_VS_OUTPUT& out = outputs[v];
    out.reg = vectors[v].vs_register;
    out.out_mode = vectors[v].mode_flag;
    if (out.reg == w[SH_VCNTL_TOLVI_POSITION_REGISTER]) {
      out.semantic = 0;
      out.bypass = w[SH_VCNTL_TOLVI_POSITION_BYPASS];
    } else if (out.reg == w[SH_VCNTL_TOLVI_POINT_SIZE_REGISTER]) {
      out.semantic = 1;
      out.bypass = w[SH_VCNTL_TOLVI_POINT_SIZE_BYPASS];
    }
  }
  r->outputs = outputs;
  r->num_outputs = count;
  const uint32_t flags = d.vertex_variant_flags[i];
  // Bit 0 stays in place and bit 1 moves to bit 2, so variant flags of 3 become 5.
  r->hw_flags = (flags & 1u) | ((flags >> 1) & 1u) << 2;
}

// Reverses TolviSetupFragmentStreamAndCntl for fragment variant u, writing into the pixel record
// and the pixel arrays of the same block.
void RebuildPixel(const _linker_data2_t& d, uint32_t u, uint32_t instructionSet, Rebuilt* b) {
  _SC_TOLVI_PSHWSHADER* r = &b->pixel;
  const uint32_t* w = d.fragment_cntl[u].words;
  r->code_holder = reinterpret_cast<_SC_TOLVI_CODE_HOLDER*>(
      const_cast<uint8_t**>(&d.fragment_code[u].code));
  r->hw_word1 = w[SH_FCNTL_TOLVI_HW_WORD1];
  r->hw_word2 = w[SH_FCNTL_TOLVI_HW_WORD2];
  r->kill_word = w[SH_FCNTL_TOLVI_KILL_WORD];
  r->hw_word0 = w[SH_FCNTL_TOLVI_HW_WORD0];
  r->ps_word_a = w[SH_FCNTL_TOLVI_PS_WORD_A];
  r->ps_word_b = w[SH_FCNTL_TOLVI_PS_WORD_B];
  r->input_bits = w[SH_FCNTL_TOLVI_INPUT_BITS];
  uint8_t bytes[4];
  // The filler packed these four bytes with memcpy as well, so copying them out the same way keeps
  // their order on either endianness.
  std::memcpy(bytes, &w[SH_FCNTL_TOLVI_BYTE_WORDS], sizeof(bytes));
  for (int k = 0; k < 4; ++k) r->byte_words[k] = bytes[k];
  r->ps_word_e = w[SH_FCNTL_TOLVI_PS_WORD_E_SET];
  r->ps_word_h = w[SH_FCNTL_TOLVI_PS_WORD_H];
  r->output_mask = w[SH_FCNTL_TOLVI_OUTPUT_MASK];
  r->num_ps_outputs = w[SH_FCNTL_TOLVI_NUM_PS_OUTPUTS];
  r->hw_word3 = w[SH_FCNTL_TOLVI_HW_WORD3];
  // Joins the two parts the filler split with a shift by 2 and a mask of 3: high 3 and low 1 give
  // 13 again.
  r->ps_word_f = w[SH_FCNTL_TOLVI_PS_WORD_F_HIGH] * 4 + w[SH_FCNTL_TOLVI_PS_WORD_F_LOW];
  r->ps_word_g = w[SH_FCNTL_TOLVI_PS_WORD_G_SET];
  WriteHead(r, 1, instructionSet, d.fragment_code[u].code != nullptr ? d.fragment_code[u].size : 0,
            d.program_words[SH_PROGWORD_TOLVI_FS_NUM_CONSTANTS],
            d.program_words[SH_PROGWORD_TOLVI_FS_LOW_CONSTANTS],
            d.program_words[SH_PROGWORD_TOLVI_FS_HIGH_CONSTANT_BASE]);
  const _sh_varying_vector_info_t* vectors = d.varying_vectors[u];
  const uint32_t count = vectors != nullptr ? Capped(d.num_varying_vectors[u], SC_TOLVI_PS_INPUTS) : 0;
  for (uint32_t v = 0; v < count; ++v) {
    _SC_TOLVI_INPUT& in = b->psInputs[v];
    // Takes off the 8 that TolviSetVaryingVectorInfos adds to the pixel input's register.
    in.reg = vectors[v].fs_register - 8;
    // The read flag has to be tested first. The register word is 0 when front facing is not read,
    // and register 0 would otherwise match it.
    const bool frontFacing = w[SH_FCNTL_TOLVI_FRONT_FACING_READ] != 0 &&
                             in.reg == w[SH_FCNTL_TOLVI_FRONT_FACING_REGISTER];
    in.semantic = frontFacing ? 12 : 0;
    in.in_mode = in.reg >= w[SH_FCNTL_TOLVI_LOWEST_VARYING_REGISTER] ? 1 : 0;
  }
  r->inputs = b->psInputs;
  r->num_inputs = count;
  const uint32_t outputs = Capped(r->num_ps_outputs, SC_TOLVI_PS_OUTPUTS);
  for (uint32_t i = 0; i < outputs; ++i) {
    const uint32_t* e = &w[SH_FCNTL_TOLVI_OUTPUT_ENTRIES + SH_FCNTL_TOLVI_OUTPUT_ENTRY_WORDS * i];
    const uint32_t flag = e[1] & 0xFF;
    b->psOutputs[i].word0 = e[0];
    // Bit 0 is carried over, while the two value-kind bits collapse into a single 2. An entry flag
    // of 5 (bit 0 set, kind 2) gives 3.
    b->psOutputs[i].word1 = (flag & 1u) + ((flag & 6u) != 0 ? 2u : 0u);
    b->psOutputs[i].word2 = e[2];
  }
  r->outputs = b->psOutputs;
  r->hw_flags = d.fragment_variant_flags[u] & 7u;
}

}  // namespace

// Does nothing unless file logging is on and the cached linker data has this generation's kind. It
// rebuilds the records into one temporary block, passes them to the vertex and fragment loggers
// and then drops the block.
void TolviLogHwShaders(uint32_t instructionSet, CompilerExternal* handle,
                       const sclCompilerParams& params) {
  const _linker_data2_t* d = params.cacheLogging != nullptr ? params.cacheLogging->linkerData : nullptr;
  // Only the later generation's linker data describes these records.
  if (d == nullptr || d->kind != SH_LINKER_DATA_KIND_TOLVI || !params.logToFiles) return;
  // Value-initialised by its member initialisers, so a stage without a matching variant is logged
  // from a zeroed record. If the allocation fails, the logging is skipped without an error.
  auto* b = new (std::nothrow) Rebuilt;
  if (b == nullptr) return;
  bool hasBinning = false;
  const uint32_t vertexVariants = Capped(d->num_vertex_variants, SH_MAX_VARIANTS);
  for (uint32_t i = 0; i < vertexVariants; ++i) {
    const uint32_t kind = d->vertex_code[i].kind;
    if (kind != SH_VARIANT_VERTEX && kind != SH_VARIANT_VERTEX_BIN_FIRST_PASS) continue;
    // Slot 0 is the normal vertex shader and slot 1 the first binning pass. Should a kind occur
    // twice, the later variant is written over the earlier one.
    const int slot = kind == SH_VARIANT_VERTEX ? 0 : 1;
    if (slot == 1) hasBinning = true;
    RebuildVertex(*d, i, instructionSet, &b->vertex[slot], b->vsInputs[slot], b->vsOutputs[slot]);
  }
  const uint32_t fragmentVariants = Capped(d->num_fragment_variants, SH_MAX_VARIANTS);
  for (uint32_t u = 0; u < fragmentVariants; ++u)
    if (d->fragment_code[u].kind == SH_VARIANT_FRAGMENT) RebuildPixel(*d, u, instructionSet, b);

  // Slot 1 is passed only when a binning variant was found, so the logger gets null instead of an
  // empty record.
  TolviLogVsHwShader(params, handle, nullptr, reinterpret_cast<_SC_HWSHADER*>(&b->vertex[0]),
                     hasBinning ? reinterpret_cast<_SC_HWSHADER*>(&b->vertex[1]) : nullptr);
  TolviLogFsHwShader(params, handle, nullptr, reinterpret_cast<_SC_HWSHADER*>(&b->pixel));
  delete b;
}
