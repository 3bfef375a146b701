/*
 * Gives the IL reader its error exits, current CFG, target, translation table and opcode names
 * through free functions over the compiler. Order matters: a CFG must be current before
 * ILFormatDecode stores the language or stage in it, and a target must be selected, as SetVersion
 * does, before ILCurrentTable can answer.
 */
#include "backend/il/il_reader_services.h"

#include "backend/il/il_format.h"
#include "backend/il/il_inst_iterator.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/target/hw_limits.h"
#include "backend/target/zentho.h"

const char* ILOperationName(uint32_t op) {
  // The all-ones opcode that stands for none falls beyond the table, so ILRefusedOperationName
  // gets null without a test of its own.
  return op < static_cast<uint32_t>(kILPropsRows) ? il_props_table[op].name : nullptr;
}

void ILErrorExit(Compiler* compiler, int code) {
  // A refused IL operation is named for the client's log.
  if (code == kResultUnsupportedILOpcode) {
    // The operation's name is appended, so any earlier detail text has to be emptied first.
    compiler->resultDetail[0] = '\0';
    compiler->AppendILOperationRead();
  }
  compiler->Error(code);
}

void ILErrorExitWithDetail(Compiler* compiler, int code, const char* detail) {
  compiler->NoteResultDetail("%s", detail);
  compiler->Error(code);
}

void ILFailCallDepth(Compiler* compiler) {
  // Ties the two limits at build time, so that one failure serves both kinds of call.
  static_assert(ILInstIterator::kMaxCallDepth == Compiler::kMaxCallDepth, "one limit for inlined and kept calls");
  compiler->FailCallDepth();
}

bool ILOptFlagIsOn(Compiler* compiler, int flag) { return compiler->OptFlagIsOn(flag); }

bool ILInlineCalls(Compiler* compiler) { return compiler->retry.inlineCalls != 0; }

Arena* ILScratchArena(Compiler* compiler) { return compiler->MakeAp(Compiler::kScratchArena); }

CFG* ILCurrentCFG(Compiler* compiler) {
  if (compiler->currentCfg == nullptr) compiler->Error(kResultInternal);
  return compiler->currentCfg;
}

const IL2IR_INST* ILCurrentTable(Compiler* compiler) {
  HwLimits* target = compiler->target;
  if (target == nullptr || target->expansionTable == nullptr) compiler->Error(kResultInternal);
  return target->expansionTable;
}

// Every type other than pixel gets the vertex target; SetVersion filters out unsupported stages
// before calling.
void ILSelectStageTarget(Compiler* compiler, uint32_t shaderType) {
  HwChip* chip = compiler->targetChip;
  if (chip == nullptr) compiler->Error(kResultUnsupportedTarget);
  if (shaderType == IL_SHADER_PIXEL) {
    compiler->target = chip->pixelTarget;
    chip->AdjustForPixelShader();
  } else {
    compiler->target = chip->vertexTarget;
    chip->AdjustForVertexShader();
  }
}

void ILFormatDecode::SetLanguage(uint32_t token, Compiler* compiler) {
  ILCurrentCFG(compiler)->language = ilfmt::LanguageCode(token);
}

void ILFormatDecode::SetVersion(uint32_t token, Compiler* compiler) {
  uint32_t type = ilfmt::ShaderType(token);
  // Stored before the stage is judged, so a refused stage is still recorded in the CFG.
  ILCurrentCFG(compiler)->shaderKind = static_cast<int32_t>(type);
  switch (type) {
    case IL_SHADER_VERTEX:
    case IL_SHADER_PIXEL:
    case IL_SHADER_HULL:
    case IL_SHADER_DOMAIN:
      ILSelectStageTarget(compiler, type);
      return;
    default:
      // Geometry and compute have no target in this chip wrapper; above 5 there
      // is no stage at all.
      ILErrorExit(compiler, kResultUnsupportedTarget);
  }
}

void ILNoteOpcodeRead(Compiler* compiler, uint32_t op) { compiler->ilOpcodeRead = op; }

uint32_t ILRefusedOpcode(const Compiler* compiler) {
  // The noted opcode counts only after an unsupported-opcode result; otherwise it is merely the
  // last one read.
  if (compiler == nullptr || compiler->resultCode != kResultUnsupportedILOpcode) return 0xFFFFFFFFu;
  return compiler->ilOpcodeRead;
}

const char* ILRefusedOperationName(const Compiler* compiler) { return ILOperationName(ILRefusedOpcode(compiler)); }
