// Zentho::OutputShader: the last step of a stage compile. Copies the finished
// machine-code image into the hardware shader record and turns the target's
// declaration tables into the record's semantic tables.
#include <algorithm>
#include <cstring>

#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/target/zentho.h"
#include "sc_interface.h"

namespace {

uint8_t LowByte(uint32_t v) { return static_cast<uint8_t>(v & 0xFF); }

void WriteSelectors(HwSemantic& s, const SemanticDecl& d) {
  for (int c = 0; c < 4; ++c) s.Swizzle[c] = (d.selectors >> (8 * c)) & 0xFF;
}

void WriteVertexSemantics(_SC_ZENTHOVSHWSHADER* vs, SemanticDecl* inputs, const SemanticDecl* outputs) {
  // The usage the client gave IL vertex input k replaces the generic usage the
  // fetch recorded. All entries take the client's values before any entry of
  // vsInSemantics is overwritten. An input number outside the client's 16
  // entries (the edge-flag fetch has none) keeps the declaration's own values.
  for (uint32_t i = 0; i < SC_VS_IN_SEMANTICS; ++i) {
    SemanticDecl& d = inputs[i];
    if (d.valid == 0) continue;
    const uint32_t k = d.usageIndex;
    if (k >= SC_VS_IN_SEMANTICS) continue;
    d.usage = vs->vsInSemantics[k].Usage;
    d.usageIndex = vs->vsInSemantics[k].UsageIdx;
    d.logicalReg = (d.logicalReg & ~0xFFu) | k;
  }

  vs->numVsInSemantics = 0;
  for (uint32_t i = 0; i < SC_VS_IN_SEMANTICS; ++i) {
    const SemanticDecl& d = inputs[i];
    if (d.valid == 0) continue;
    ++vs->numVsInSemantics;
    HwSemantic& s = vs->vsInSemantics[i];
    s.Usage = LowByte(d.usage);
    s.UsageIdx = LowByte(d.usageIndex);
    s.HwReg = static_cast<int8_t>(LowByte(d.hwReg));
    s.LogicalReg = static_cast<int8_t>(LowByte(d.logicalReg));
    WriteSelectors(s, d);
  }

  vs->numVsOutSemantics = 0;
  for (uint32_t i = 0; i < SC_VS_OUT_SEMANTICS; ++i) {
    const SemanticDecl& d = outputs[i];
    if (d.valid == 0) continue;
    ++vs->numVsOutSemantics;
    HwSemantic& s = vs->vsOutSemantics[i];
    s.Usage = LowByte(d.usage);
    s.UsageIdx = LowByte(d.usageIndex);
    s.HwReg = static_cast<int8_t>(LowByte(d.logicalReg));  // the export slot
    WriteSelectors(s, d);
  }
  vs->common.uNumSemantics = vs->numVsOutSemantics;
}

void WritePixelSemantics(_SC_ZENTHOPSHWSHADER* ps, const SemanticDecl* inputs) {
  ps->numPsInSemantics = 0;
  for (uint32_t i = 0; i < SC_PS_IN_SEMANTICS; ++i) {
    const SemanticDecl& d = inputs[i];
    if (d.valid == 0) continue;
    ++ps->numPsInSemantics;
    HwSemantic& s = ps->psInSemantics[i];
    s.Usage = LowByte(d.usage);
    s.UsageIdx = LowByte(d.usageIndex);
    s.HwReg = static_cast<int8_t>(LowByte(d.logicalReg));  // the interpolator
    // Bits 4-7 of the fourth byte keep what they held.
    uint8_t flags = s.InputFlags & 0xF0u;
    flags |= static_cast<uint8_t>(d.defaultValue & HW_SEMANTIC_DEFAULT_VAL_MASK);
    if (d.flat & 1) flags |= HW_SEMANTIC_FLAT_SHADE;
    if (d.centroid & 1) flags |= HW_SEMANTIC_CENTROID;
    s.InputFlags = flags;
    WriteSelectors(s, d);
  }
  ps->common.uNumSemantics = ps->numPsInSemantics;
}

}  // namespace

void Zentho::OutputShader(_SC_HWSHADER* record, void* code, Compiler* c) {
  if (record == nullptr || c == nullptr) return;
  const int index = c->currentProgram;
  const uint32_t dwords =
      index >= 0 && index < Compiler::kMaxPrograms ? c->codeSizes[index] : 0;
  // The assembler's size check keeps the image inside the code area; the copy
  // never writes past it whatever size is stored.
  uint64_t bytes = std::min<uint64_t>(uint64_t{dwords} * 4, SC_CODE_AREA_BYTES);
  if (code == nullptr) bytes = 0;
  record->CodeLenInByte = static_cast<uint32_t>(bytes);
  if (bytes != 0) std::memcpy(record->code, code, static_cast<size_t>(bytes));

  const int kind = c->currentCfg != nullptr ? c->currentCfg->shaderKind
                                            : static_cast<int>(record->uShaderType);
  if (kind == 0) {
    WriteVertexSemantics(reinterpret_cast<_SC_ZENTHOVSHWSHADER*>(record), inputDecls, outputDecls);
  } else {
    WritePixelSemantics(reinterpret_cast<_SC_ZENTHOPSHWSHADER*>(record), inputDecls);
  }
}
