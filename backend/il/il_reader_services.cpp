#include "backend/il/il_reader_services.h"

#include "backend/il/il_format.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"

void ILErrorExit(Compiler* compiler, int code) { compiler->Error(code); }

bool ILOptFlagIsOn(Compiler* compiler, int flag) { return compiler->OptFlagIsOn(flag); }

bool ILInlineCalls(Compiler* compiler) { return compiler->inlineCalls; }

Arena* ILScratchArena(Compiler* compiler) { return &compiler->scratch; }

CFG* ILCurrentCFG(Compiler* compiler) { return compiler->cfg; }

const IL2IR_INST* ILCurrentTable(Compiler* compiler) { return compiler->target->il2irTable; }

void ILSelectStageTarget(Compiler* compiler, uint32_t shaderType) {
  HwChip* chip = compiler->chip;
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
      ILErrorExit(compiler, 12);
  }
}
