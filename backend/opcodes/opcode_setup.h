// The operand shape of each opcode: which setup routine (and variant) a new
// instruction of the opcode receives. One row per run of opcodes, covering
// every opcode with a descriptor exactly once.
#pragma once

#include <cstdint>

class IRInst;

enum class SetupShape : uint8_t {
  kNone,  // the base setup: nothing
  kRetCall,
  kO1I0,
  kO1I1,
  kO1I2,
  kO1I3,
  kO1I8,
  kO1I2Kind19,  // and the object's kind becomes 19
  kKill1,
  kKill2,
  kO1I2Root,
  kTexFetch,
  kTexFetchIn2,
  kTexFetchPlus1,
  kTexFetchPlus2,
  kTexFetchIn4,
  kTexFetchIn0,
  kTexFetchIn1,
  kTexGrad,
  kTexGradIn4,
  kTexGradPlus2,
  kVertexFetch,
  kVertexFetchPlus1,
  kVertexFetchIn0,
  kVertexFetchIn1,
  kExport,
  kGeomExport,
  kLoadConst,
  kLoopStart,
  kWhileStart,
  kLoopIndex,
  kMerge,  // merges and undefined values
  kProj,
  kEntryExit,
  kCmp1D,  // also jump tables
  kCmp1S,
  kCmp2,
  kPhi,
  kAlloc,
  kPreSub1,
  kPreSub2,
  kMix,
  kMemLoad,
  // Opcodes with a setup of their own.
  kLoadTemp,
  kLoad,
  kLoadInterp,
  kMemIndex,
  kScratchLoad,
  kScratchStore,
  kFence,
  kUavReadXchg,
  kUavReadNop,
  kLdVpmAcMask,
  kTfWrite,
  kLit,
  kPredSet,
  kPredSetPop,
  kDerivative,
};

// The shape of opcode op (kNone outside 0-450).
SetupShape SetupShapeOf(int op);

// The fetch record of a fetch instruction (words 5-6 of its per-kind data).
struct FetchRecord;
FetchRecord* GetFetchRecord(const IRInst* inst);
void SetFetchRecord(IRInst* inst, FetchRecord* record);
// True when the setup of the instruction's opcode gives it a fetch record (the
// texture and gradient fetch shapes).
bool HasFetchRecord(const IRInst* inst);
