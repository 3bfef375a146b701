// The setup every new instruction receives from its opcode: output and input
// counts, flag bits, root-set membership and the per-kind data the opcode
// needs, plus the target-dependent kind rewrites. Setup runs once, inside the
// instruction's constructor, before the instruction is in any block.
#include "backend/opcodes/opcode_setup.h"

#include <array>
#include <cstring>

#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/fetch_record.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/hw_limits.h"

namespace {

using S = SetupShape;

// Both ends are inclusive, and 16 bits are needed because opcodes run past 255.
struct ShapeRun {
  uint16_t first;
  uint16_t last;
  SetupShape shape;
};

// Runs of opcodes in opcode order; 0-12, 325 and 326 have no descriptor.
constexpr ShapeRun kShapeRuns[] = {
    {13, 14, S::kRetCall}, {15, 16, S::kNone}, {17, 18, S::kO1I2}, {19, 19, S::kO1I3}, {20, 21, S::kO1I1},
    {22, 22, S::kO1I2}, {23, 23, S::kO1I1}, {24, 24, S::kO1I2}, {25, 25, S::kO1I1}, {26, 28, S::kO1I2},
    {29, 29, S::kO1I3}, {30, 30, S::kO1I2}, {31, 34, S::kKill2}, {35, 37, S::kO1I3}, {38, 41, S::kO1I2},
    {42, 42, S::kO1I1}, {43, 46, S::kO1I2}, {47, 47, S::kExport}, {48, 48, S::kO1I1}, {49, 49, S::kLit},
    {50, 52, S::kO1I2}, {53, 53, S::kO1I1}, {54, 54, S::kNone}, {55, 57, S::kO1I1}, {58, 59, S::kO1I2},
    {60, 67, S::kO1I1}, {68, 73, S::kO1I2}, {74, 75, S::kO1I1}, {76, 80, S::kKill1}, {81, 84, S::kPredSet},
    {85, 85, S::kO1I1}, {86, 86, S::kPredSetPop}, {87, 87, S::kO1I0}, {88, 89, S::kO1I1}, {90, 90, S::kO1I2},
    {91, 91, S::kO1I1}, {92, 92, S::kNone}, {93, 94, S::kO1I1}, {95, 95, S::kO1I2}, {96, 98, S::kO1I1},
    {99, 99, S::kExport}, {100, 100, S::kO1I1}, {101, 101, S::kVertexFetch}, {102, 116, S::kTexFetch},
    {117, 117, S::kTexGrad}, {118, 118, S::kLoadConst}, {119, 119, S::kLoadTemp}, {120, 122, S::kNone},
    {123, 123, S::kLoadInterp}, {124, 125, S::kNone}, {126, 126, S::kLoopStart}, {127, 127, S::kLoopIndex},
    {128, 128, S::kMerge}, {129, 129, S::kProj}, {130, 130, S::kMerge}, {131, 131, S::kO1I1},
    {132, 133, S::kEntryExit}, {134, 134, S::kCmp2}, {135, 135, S::kCmp1D}, {136, 136, S::kCmp1S},
    {137, 137, S::kPhi}, {138, 141, S::kNone}, {142, 145, S::kAlloc}, {146, 147, S::kNone},
    {148, 148, S::kPreSub1}, {149, 150, S::kPreSub2}, {151, 151, S::kPreSub1}, {152, 152, S::kO1I3},
    {153, 156, S::kDerivative}, {157, 157, S::kMix}, {158, 158, S::kO1I3}, {159, 159, S::kLoad},
    {160, 160, S::kNone}, {161, 164, S::kO1I1}, {165, 168, S::kO1I3}, {169, 170, S::kTexFetch},
    {171, 174, S::kO1I2}, {175, 175, S::kO1I3}, {176, 176, S::kScratchLoad}, {177, 177, S::kScratchStore},
    {178, 178, S::kO1I0}, {179, 179, S::kO1I1}, {180, 180, S::kO1I2}, {181, 181, S::kMerge},
    {182, 182, S::kNone}, {183, 189, S::kO1I2}, {190, 191, S::kO1I1}, {192, 192, S::kNone},
    {193, 194, S::kO1I1}, {195, 197, S::kO1I2}, {198, 198, S::kO1I1}, {199, 210, S::kO1I2},
    {211, 214, S::kKill2}, {215, 219, S::kO1I2}, {220, 220, S::kNone}, {221, 222, S::kKill2},
    {223, 228, S::kO1I2}, {229, 232, S::kO1I1}, {233, 234, S::kO1I2}, {235, 236, S::kO1I3},
    {237, 237, S::kO1I1}, {238, 238, S::kO1I3}, {239, 241, S::kO1I2}, {242, 246, S::kO1I1},
    {247, 253, S::kO1I2}, {254, 255, S::kO1I1}, {256, 258, S::kO1I3}, {259, 260, S::kO1I1},
    {261, 267, S::kO1I3}, {268, 269, S::kO1I8}, {270, 270, S::kO1I1}, {271, 271, S::kRetCall},
    {272, 272, S::kGeomExport}, {273, 273, S::kWhileStart}, {274, 274, S::kMemLoad}, {275, 275, S::kTexFetch},
    {276, 276, S::kTexFetchPlus1}, {277, 280, S::kTexFetch}, {281, 281, S::kTexGrad},
    {282, 282, S::kTexFetch}, {283, 283, S::kTexGrad}, {284, 284, S::kTexFetch}, {285, 285, S::kVertexFetch},
    {286, 286, S::kVertexFetchPlus1}, {287, 287, S::kO1I1}, {288, 288, S::kRetCall}, {289, 290, S::kO1I1},
    {291, 291, S::kTexFetch}, {292, 292, S::kTexFetchPlus1}, {293, 293, S::kMerge},
    {294, 294, S::kVertexFetch}, {295, 295, S::kMemIndex}, {296, 297, S::kTexFetchIn2},
    {298, 298, S::kTexGradIn4}, {299, 299, S::kTexFetchPlus1}, {300, 303, S::kTexFetchIn2},
    {304, 304, S::kTexGradIn4}, {305, 305, S::kTexFetchIn2}, {306, 306, S::kTexFetch},
    {307, 308, S::kTexFetchIn2}, {309, 309, S::kTexFetch}, {310, 310, S::kTexFetchIn2},
    {311, 312, S::kTexFetchPlus2}, {313, 313, S::kTexGradPlus2}, {314, 314, S::kTexFetchPlus2},
    {315, 315, S::kTexFetchIn4}, {316, 318, S::kTexFetchPlus2}, {319, 319, S::kTexGradPlus2},
    {320, 321, S::kTexFetchPlus2}, {322, 322, S::kTexFetchIn4}, {323, 323, S::kTexFetchPlus2},
    {324, 324, S::kTexFetchIn4}, {327, 327, S::kO1I1}, {328, 328, S::kTexFetchIn0},
    {329, 329, S::kTexFetchIn1}, {330, 330, S::kVertexFetchIn0}, {331, 331, S::kVertexFetchIn1},
    {332, 333, S::kTexFetch}, {334, 335, S::kTexFetchIn2}, {336, 336, S::kO1I1}, {337, 338, S::kO1I2},
    {339, 340, S::kO1I1}, {341, 341, S::kO1I2}, {342, 342, S::kO1I1}, {343, 345, S::kO1I2Kind19},
    {346, 346, S::kO1I3}, {347, 349, S::kO1I2}, {350, 350, S::kKill1}, {351, 351, S::kFence},
    {352, 352, S::kO1I2}, {353, 364, S::kO1I2Root}, {365, 365, S::kUavReadXchg}, {366, 366, S::kUavReadNop},
    {367, 367, S::kO1I2}, {368, 369, S::kO1I1}, {370, 371, S::kKill1}, {372, 372, S::kLdVpmAcMask},
    {373, 373, S::kTfWrite}, {374, 375, S::kO1I1}, {376, 377, S::kO1I2}, {378, 378, S::kO1I3},
    {379, 389, S::kO1I2}, {390, 390, S::kO1I3}, {391, 401, S::kO1I2}, {402, 402, S::kO1I3},
    {403, 404, S::kO1I2}, {405, 406, S::kO1I1}, {407, 408, S::kO1I2}, {409, 409, S::kO1I3},
    {410, 412, S::kO1I2}, {413, 414, S::kO1I3}, {415, 418, S::kO1I1}, {419, 424, S::kO1I3},
    {425, 425, S::kO1I1}, {426, 430, S::kO1I2Kind19}, {431, 432, S::kO1I3}, {433, 433, S::kO1I2},
    {434, 448, S::kO1I1}, {449, 449, S::kCmp1D}, {450, 450, S::kO1I1},
};

// One past the last opcode in the runs (450). A run reaching beyond it stops the build, because
// the table is filled during constant evaluation, where an index out of bounds is an error.
constexpr int kShapeTableSize = 451;

// Expands the runs into one entry per opcode: {26, 28, kO1I2} fills entries 26, 27 and 28. Opcodes
// in no run keep the shape whose value is zero, and where runs overlap the later one wins.
constexpr std::array<SetupShape, kShapeTableSize> BuildShapes() {
  std::array<SetupShape, kShapeTableSize> table{};
  for (const ShapeRun& run : kShapeRuns) {
    for (int op = run.first; op <= run.last; ++op) table[op] = run.shape;
  }
  return table;
}

// Built at compile time, so finding a shape costs one array read per new instruction.
constexpr std::array<SetupShape, kShapeTableSize> kShapes = BuildShapes();

// Flag groups of the pseudo-instructions and of the instructions with effects.
constexpr uint32_t kPseudo = kInstNoIssueSlot | kInstNoSpill;  // 0x18000
// The flag bits alone do not enter an instruction in the graph's root set; shapes that need
// membership also call Root.
constexpr uint32_t kStepRoot = kInstStepOver | kInstRoot;      // 0x18
constexpr uint32_t kPseudoStepRoot = kPseudo | kStepRoot;      // 0x18018

constexpr uint32_t kGenericSemantic = 0x00060000u;  // usage 6, index 0, default 0
// One byte per channel, each 1: as the mask of operand 0 it writes nothing.
constexpr uint32_t kNoChannelWritten = 0x01010101u;
// One byte per channel, each 4, which lies outside the channel numbers 0-3.
constexpr uint32_t kNoChannelSelected = 0x04040404u;
// These share the numbering of OpTables::kRegR, since both end up in an operand's regType.
constexpr uint32_t kRegTypeU = 55;
constexpr uint32_t kRegTypeSI = 34;
constexpr uint32_t kRegTypeV = 29;
constexpr uint32_t kRegTypeC = 2;
constexpr uint32_t kRegTypeSMI = 65;

// False without a target, so Setup then takes the same path as for a target with the bit clear.
bool TargetBit(const Compiler* c, int bit) { return c->target != nullptr && ((c->target->featureBits >> bit) & 1u); }

// The counts are overwritten but the flags are ORed in, so flags set earlier by the constructor
// survive. A shape that must lack a flag has to clear it itself, as kUavReadNop does.
void Shape(IRInst* inst, int outputs, int inputs, uint32_t flags = 0) {
  inst->numOutputs = outputs;
  inst->numInputs = inputs;
  inst->flags |= flags;
}

// Root: the flag and, while a CFG is being built, the root set.
void Root(IRInst* inst, Compiler* c) {
  // The flag is set even when there is no graph or root set to join, so a flagged instruction is
  // not necessarily a member. The compiler pointer is read unchecked and must not be null.
  inst->flags |= kInstRoot;
  CFG* cfg = c->currentCfg;
  if (cfg != nullptr && cfg->rootSet != nullptr) cfg->AddToRootSet(inst);
}

// Word k of the per-kind data (numbered 1-12).
uint32_t& Word(IRInst* inst, int k) { return inst->kindData[k - 1]; }

// Operand 0 is the destination; sources start at operand 1.
void SetDest(IRInst* inst, int32_t number, uint32_t type) {
  inst->operands[0].regNum = number;
  inst->operands[0].regType = type;
}

// Fills words 1-5. Word 5 is also where a texture fetch keeps the first half of its record
// pointer, so this must not be applied to an instruction that holds a FetchRecord.
void GenericSemantics(IRInst* inst) {
  for (int k = 1; k <= 4; ++k) Word(inst, k) = kGenericSemantic;
  Word(inst, 5) = kRegTypeU;
}

// Exports are roots; a geometry shader's exports are left out of the root set.
// An export without output writes no channel; the ring export (one output)
// keeps the mask the constructor gave it.
void Export(IRInst* inst, Compiler* c, int outputs) {
  // The root flag goes in through Shape because Root would also join the root set without looking
  // at shaderKind.
  Shape(inst, outputs, 1, kInstOutputSlot | kInstRoot);
  CFG* cfg = c->currentCfg;
  if (cfg != nullptr && cfg->rootSet != nullptr && cfg->shaderKind != 2) cfg->AddToRootSet(inst);
  if (outputs == 0) inst->operands[0].swizzle = SwizzleOrMaskInfo(kNoChannelWritten);
  GenericSemantics(inst);
}

// Makes no FetchRecord: words 5 and 6, where TextureFetch stores its pointer, are plain zeros
// here. Operand 1 gets its register even for the shape with no inputs.
void VertexFetch(IRInst* inst, Compiler* c, int inputs) {
  Shape(inst, 1, inputs);
  Word(inst, 5) = 0;
  Word(inst, 6) = 0;
  Word(inst, 7) = 0;
  Word(inst, 8) = kIdentitySwizzle;
  Word(inst, 10) = 0;
  SetDest(inst, 0, OpTables::kRegR);
  inst->operands[0].swizzle = SwizzleOrMaskInfo(0u);
  inst->operands[1].regNum = 0;
  inst->operands[1].regType = kRegTypeSI;
  CFG* cfg = c->currentCfg;
  if (cfg != nullptr) {
    // The list is created when the first vertex fetch needs it, so code reading vertexFetches has
    // to allow for null. It lives in the IR arena, and fetches are appended in the order they are
    // constructed.
    if (cfg->vertexFetches == nullptr) cfg->vertexFetches = Vector<IRInst*>::Create(c->MakeAp(Compiler::kIRArena));
    cfg->vertexFetches->Append(inst);
  }
}

// Shared by the plain, gradient and extra-input texture shapes, which differ only in the input
// count and flags they pass. Word 8 ends as the identity swizzle, and operand 1 gets its register
// even when inputs is 0.
void TextureFetch(IRInst* inst, Compiler* c, int inputs, uint32_t flags) {
  Shape(inst, 1, inputs, flags);
  Word(inst, 1) = 0xFFFFFFFFu;
  Word(inst, 3) = 0xFFFFFFFFu;
  // The byte to clear sits in a different word for each group of kinds, and the other bits of that
  // word are kept. The test reads the descriptor's kind, so a kind rewrite for a texture shape
  // would have to happen before this call.
  if (IsTextureKind(inst->opInfo->opKind)) {
    Word(inst, 9) &= ~0xFFu;
  } else {
    Word(inst, 11) &= ~0xFF00u;
  }
  SetDest(inst, 0, OpTables::kRegR);
  inst->operands[1].regNum = 0;
  inst->operands[1].regType = OpTables::kRegR;
  inst->operandWords[0] = 0;
  inst->operandWords[1] = 0;
  // Each fetch gets a record of its own, allocated from the IR arena and not freed singly. The
  // pointer fills words 5 and 6, so a later write to either word would corrupt it; word 8 below is
  // clear of it.
  SetFetchRecord(inst, new (c->MakeAp(Compiler::kIRArena)->Malloc(sizeof(FetchRecord))) FetchRecord());
  Word(inst, 8) = kIdentitySwizzle;
}

}  // namespace

// An opcode outside the table gets kNone, for which Setup leaves the instruction as the
// constructor made it.
SetupShape SetupShapeOf(int op) { return op >= 0 && op < kShapeTableSize ? kShapes[op] : S::kNone; }

// The pointer is copied bytewise because an array of 32-bit words need not be aligned for a 64-bit
// pointer, nor may it be read as one. The result means something only where HasFetchRecord is
// true; other shapes use these words for different data.
FetchRecord* GetFetchRecord(const IRInst* inst) {
  FetchRecord* record;
  std::memcpy(&record, &inst->kindData[4], sizeof record);
  return record;
}

// Stores only the pointer, overwriting words 5 and 6; the record itself is not copied.
void SetFetchRecord(IRInst* inst, FetchRecord* record) { std::memcpy(&inst->kindData[4], &record, sizeof record); }

// Relies on the declaration order of SetupShape: each shape set up through TextureFetch must lie
// between these two enumerators, and shapes without a record outside them. IsTextureKind is no
// substitute, since it also accepts derivatives, whose setup makes no record.
bool HasFetchRecord(const IRInst* inst) {
  SetupShape s = SetupShapeOf(static_cast<int>(inst->opInfo->opcode));
  return s >= S::kTexFetch && s <= S::kTexGradPlus2;
}

// Assignments to opKind and fetchFlags below change this descriptor, not the instruction, so they
// hold for every instruction sharing it; repeating them is harmless. Other steps are not
// repeatable: a second call on one instruction would count a phi twice, append a vertex fetch
// twice or replace a FetchRecord.
void OpcodeInfo::Setup(IRInst* inst, Compiler* c) {
  // Words 5 and 6 together offer 8 bytes for the record pointer.
  static_assert(sizeof(FetchRecord*) <= 2 * sizeof(uint32_t));
  // Passed on only by kTexFetch; the other texture shapes give no extra flags.
  const uint32_t kKillFetchFlag = opcode == OpTables::IrFetchTextureMapKill ? kInstStepOver : 0u;
  switch (SetupShapeOf(static_cast<int>(opcode))) {
    case S::kNone:
      break;
    case S::kRetCall:
      // The root flag without the root set.
      Shape(inst, 0, 0, kPseudoStepRoot);
      break;
    case S::kO1I0:
      Shape(inst, 1, 0);
      break;
    case S::kO1I1:
      Shape(inst, 1, 1);
      break;
    case S::kO1I2:
      Shape(inst, 1, 2);
      break;
    case S::kO1I3:
      Shape(inst, 1, 3);
      break;
    case S::kO1I8:
      Shape(inst, 1, 8);
      break;
    // Kind 19 has a fixed count of 2 in opinputs::RuleOf, which agrees with the two inputs set
    // here.
    case S::kO1I2Kind19:
      Shape(inst, 1, 2);
      opKind = 19;
      break;
    case S::kKill1:
      Shape(inst, 1, 1);
      Root(inst, c);
      break;
    case S::kKill2:
      Shape(inst, 1, 2);
      Root(inst, c);
      Word(inst, 1) = 0;
      Word(inst, 2) = 0;
      break;
    case S::kO1I2Root:
      Shape(inst, 1, 2);
      Root(inst, c);
      break;
    case S::kTexFetch:
      TextureFetch(inst, c, 1, kKillFetchFlag);
      break;
    // The plain fetch's one input and one more.
    case S::kTexFetchIn2:
    case S::kTexFetchPlus1:
      TextureFetch(inst, c, 2, 0);
      break;
    case S::kTexFetchPlus2:
      TextureFetch(inst, c, 3, 0);
      break;
    case S::kTexFetchIn4:
      TextureFetch(inst, c, 4, 0);
      break;
    case S::kTexFetchIn0:
      TextureFetch(inst, c, 0, 0);
      break;
    case S::kTexFetchIn1:
      TextureFetch(inst, c, 1, 0);
      break;
    // Three inputs match the fixed count of kind 36. The 5 of kTexGradPlus2 is that 3 plus the 2
    // that ExtraFetchInputs adds for kFetchTwoExtraInputs.
    case S::kTexGrad:
      TextureFetch(inst, c, 3, 0);
      break;
    case S::kTexGradIn4:
      TextureFetch(inst, c, 4, 0);
      break;
    case S::kTexGradPlus2:
      TextureFetch(inst, c, 5, 0);
      break;
    case S::kVertexFetch:
      VertexFetch(inst, c, 1);
      break;
    case S::kVertexFetchPlus1:
      VertexFetch(inst, c, 2);
      break;
    case S::kVertexFetchIn0:
      VertexFetch(inst, c, 0);
      break;
    case S::kVertexFetchIn1:
      VertexFetch(inst, c, 1);
      break;
    case S::kExport:
      Export(inst, c, 0);
      break;
    case S::kGeomExport:
      Export(inst, c, 1);
      break;
    // Constant loads join the graph's load-constant set instead of the root set, and only while
    // that set exists.
    case S::kLoadConst:
      Shape(inst, 1, 0, kPseudo);
      Word(inst, 2) = 0xFFFFFFFFu;
      SetDest(inst, 0, kRegTypeC);
      if (c->currentCfg != nullptr && c->currentCfg->loadConstSet != nullptr) c->currentCfg->AddToLoadConsts(inst);
      break;
    // The root flag is already in kPseudoStepRoot; Root is still needed for membership of the root
    // set, which kRetCall goes without.
    case S::kLoopStart:
    case S::kWhileStart:
      Shape(inst, 1, 1, kPseudoStepRoot);
      Root(inst, c);
      break;
    case S::kLoopIndex:
      Shape(inst, 1, 1, kPseudo);
      break;
    case S::kMerge:
      Shape(inst, 1, 0, kPseudo);
      break;
    case S::kProj:
      Shape(inst, 1, 1, kPseudo);
      // Only the low half of word 1 is cleared; the upper half keeps its value.
      Word(inst, 1) &= ~0xFFFFu;
      break;
    case S::kEntryExit:
      Shape(inst, 0, 0, kPseudo);
      break;
    // The compares have no output and are kept as roots. This form and kCmp1S differ only in the
    // kPseudo flags.
    case S::kCmp1D:
      Shape(inst, 0, 1, kStepRoot);
      Root(inst, c);
      break;
    case S::kCmp1S:
      Shape(inst, 0, 1, kPseudoStepRoot);
      Root(inst, c);
      break;
    case S::kCmp2:
      Shape(inst, 0, 2, kStepRoot);
      Root(inst, c);
      break;
    // Starts with no inputs. Kind 23 counts every source, so its operation-input count follows
    // numInputs.
    case S::kPhi:
      Shape(inst, 1, 0, kPseudo);
      Word(inst, 5) &= ~0xFFu;
      if (c->currentCfg != nullptr) c->currentCfg->phiCount++;
      break;
    case S::kAlloc:
      Shape(inst, 1, 0, kPseudo);
      Word(inst, 1) = 0;
      break;
    case S::kPreSub1:
      Shape(inst, 1, 1, kPseudo);
      break;
    case S::kPreSub2:
      Shape(inst, 1, 2, kPseudo);
      break;
    case S::kMix:
      Shape(inst, 1, 0, kPseudo);
      Word(inst, 1) = 0;
      // Operand 0 is the destination, so the loop starts at 1. The four source operands select no
      // channel although the input count is still 0.
      for (int i = 1; i <= 4; ++i) inst->operands[i].swizzle = SwizzleOrMaskInfo(kNoChannelSelected);
      break;
    case S::kMemLoad:
      Shape(inst, 1, 2);
      Word(inst, 8) = 0;
      // The identity swizzle sits in word 11 for memory and scratch loads, not in word 8 as for
      // fetches.
      Word(inst, 11) = kIdentitySwizzle;
      break;
    case S::kLoadTemp:
      Shape(inst, 1, 0, kPseudo);
      SetDest(inst, 0, OpTables::kRegR);
      break;
    case S::kLoad:
      // Preserved vertex inputs are marked root, without the root set.
      Shape(inst, 1, 0, c->OptFlagIsOn(77) ? kPseudoStepRoot : kPseudo);
      Word(inst, 2) = 0;
      Word(inst, 3) = 0;
      SetDest(inst, 0, kRegTypeV);
      break;
    case S::kLoadInterp:
      Shape(inst, 1, 0, kPseudo);
      GenericSemantics(inst);
      Word(inst, 11) = 0;
      break;
    case S::kMemIndex:
      Shape(inst, 1, 0, kPseudo);
      SetDest(inst, 0, kRegTypeSMI);
      break;
    // The order of the two tests matters: with both conditions true the kind ends as 42, not 43.
    // Either kind gives 2 operation inputs for the two set here, and with neither the kind stays
    // as it was.
    case S::kScratchLoad:
      Shape(inst, 1, 2);
      Word(inst, 8) = 0;
      Word(inst, 11) = kIdentitySwizzle;
      if (c->target != nullptr && c->target->ScratchLoadViaVertexFetch()) opKind = 43;
      if (TargetBit(c, 19)) opKind = 42;
      break;
    case S::kScratchStore:
      Shape(inst, 1, 2);
      Word(inst, 8) = 0;
      if (TargetBit(c, 19)) opKind = 40;
      break;
    case S::kFence:
      Shape(inst, 1, 0, kStepRoot);
      Root(inst, c);
      break;
    case S::kUavReadXchg:
      Shape(inst, 1, 2);
      Word(inst, 2) = 1;
      Root(inst, c);
      break;
    case S::kUavReadNop:
      Shape(inst, 1, 2);
      Word(inst, 2) = 1;
      // Shape can only add flags, so a root flag set before this point must be removed here.
      // Without a call to Root the instruction stays out of the root set too, unlike kUavReadXchg.
      inst->flags &= ~kInstRoot;
      break;
    case S::kLdVpmAcMask:
      Shape(inst, 1, 0, kInstStepOver);
      break;
    case S::kTfWrite:
      Shape(inst, 0, 1);
      Root(inst, c);
      break;
    // Count and kind change together: kind 15 counts one operation input, matching the single
    // source. The three-input form keeps its kind.
    case S::kLit:
      if (c->target != nullptr && c->target->LitHasOneInput()) {
        Shape(inst, 1, 1);
        opKind = 15;
      } else {
        Shape(inst, 1, 3);
      }
      break;
    // The one-input form leaves the kind alone, whereas kPredSetPop below sets it in both
    // branches.
    case S::kPredSet:
      if (TargetBit(c, 22)) {
        Shape(inst, 1, 2);
        opKind = 19;
      } else {
        Shape(inst, 1, 1);
      }
      break;
    case S::kPredSetPop:
      if (TargetBit(c, 22)) {
        Shape(inst, 1, 2);
        opKind = 19;
      } else {
        Shape(inst, 1, 1);
        opKind = 15;
      }
      break;
    // With the bit set the derivative becomes an ordinary two-input operation of kind 19, so
    // IsTextureKind no longer holds for it and word 8 gets no swizzle.
    case S::kDerivative:
      if (TargetBit(c, 21)) {
        Shape(inst, 1, 2);
        opKind = 19;
      } else {
        Shape(inst, 1, 1);
        Word(inst, 8) = kIdentitySwizzle;
      }
      // Set in both branches, so even a derivative of kind 19 still carries the implicit-level
      // flag. The bit adds nothing in ExtraFetchInputs.
      fetchFlags |= kFetchImplicitLod;
      break;
  }
}
