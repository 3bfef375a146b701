// The per-opcode descriptor every IR instruction points at: its operation kind,
// opcode, channel class and fetch flags, and the virtual operations through
// which the opcode sets up, evaluates, simplifies, folds and rewrites
// instructions. One object per opcode per compile attempt, in the IR arena.
#pragma once

#include <cstdint>

#include "backend/ir/arena.h"
#include "backend/ir/number_rep.h"
#include "backend/opcodes/op_tables.h"
#include "backend/opcodes/opcode_rows.h"

class Compiler;
class CFG;
class IRInst;
class CurrentValue;
class MachineAssembler;
namespace OpTables {
enum RegType : int32_t;
}  // namespace OpTables

// Fetch-flag bits.
inline constexpr uint32_t kFetchSamplesTexture = 0x1;
inline constexpr uint32_t kFetchImplicitLod = 0x2;
inline constexpr uint32_t kFetchPlainForms = 0x4;
inline constexpr uint32_t kFetchFormatConversion = 0x8;
inline constexpr uint32_t kFetchOneExtraInput = 0x10;    // the _CA forms
inline constexpr uint32_t kFetchTwoExtraInputs = 0x20;   // the _EXT forms
inline constexpr uint32_t kFetchOneExtraInputExt = 0x40; // the Ext loads and queries
inline constexpr uint32_t kFetchExplicitLod = 0x80;
inline constexpr uint32_t kFetchLodBias = 0x100;
inline constexpr uint32_t kFetchDepthCompare = 0x200;
inline constexpr uint32_t kFetchGather = 0x400;
inline constexpr uint32_t kFetchNoSampler = 0x800;
inline constexpr uint32_t kFetchResourceInfo = 0x1000;
inline constexpr uint32_t kFetchBufferInfo = 0x2000;

// How an operation kind counts its operation inputs: a rule byte per kind, a
// fixed count when it is not negative.
namespace opinputs {
inline constexpr int kNone = -1;                 // the kind defines none
inline constexpr int kSources = -2;              // every source
inline constexpr int kSourcesLessOne = -3;       // every source but the last
inline constexpr int kOneOrTwo = -4;             // 1 with one source, else 2
inline constexpr int kOneUnlessBufferInfo = -5;  // 1; 0 for the buffer-info queries
inline constexpr int kTextureByOpcode = -6;      // by the fetch opcode
inline constexpr uint32_t kKinds = 65;

constexpr int RuleOf(uint32_t kind) {
  switch (kind) {
    case 4: case 7: case 8: case 12: case 49: case 54: case 56: case 64:
      return 1;
    case 6: case 15: case 18: case 20: case 21: case 25: case 27: case 38:
      return kOneUnlessBufferInfo;
    case 11: case 13: case 19: case 26: case 39: case 40: case 41: case 43: case 48: case 51:
    case 52: case 53: case 57: case 58: case 61:
      return 2;
    case 14:
      return kSourcesLessOne;
    case 16: case 36: case 59: case 60: case 62:
      return 3;
    case 17:
      return 8;
    case 22: case 29: case 30: case 55:
      return 0;
    case 23: case 24: case 28: case 50: case 63:
      return kSources;
    case 37:
      return kTextureByOpcode;
    case 42:
      return kOneOrTwo;
    default:
      return kNone;
  }
}

struct RuleTable {
  int8_t rule[kKinds];
};
constexpr RuleTable MakeRuleTable() {
  RuleTable t{};
  for (uint32_t k = 0; k < kKinds; ++k) t.rule[k] = static_cast<int8_t>(RuleOf(k));
  return t;
}
inline constexpr RuleTable kRuleTable = MakeRuleTable();
inline constexpr const int8_t* kRuleOfKind = kRuleTable.rule;
}  // namespace opinputs

class OpcodeInfo : public ArenaPlaced {
 public:
  // Sets opcode, channel class and (for all but the kind-0 opcodes) the kind
  // from the opcode rows, then ORs in the fetch flags. The second IrRecipIEEE
  // object is built for opcode 62 as well.
  // Inline, so that each class's constructor folds its row into constants.
  explicit OpcodeInfo(OpTables::Op op) {
    const OpcodeRow& row = kOpcodeRows[op];
    opcode = static_cast<uint32_t>(op);
    channelClass = row.channelClass;
    opKind = row.opKind;
    fetchFlags |= row.fetchFlags;
  }
  virtual ~OpcodeInfo() = default;
  OpcodeInfo(const OpcodeInfo&) = delete;
  OpcodeInfo& operator=(const OpcodeInfo&) = delete;

  // Writes the operand shape of a new instruction: counts, flags, root-set
  // membership, per-kind data and the target's kind rewrites, by the opcode's
  // setup row.
  virtual void Setup(IRInst*, Compiler*);
  // True for compares whose result is the integer -1 or 0.
  virtual bool ReturnsIntMinOneOrZero() const { return false; }
  // True for set-on-compare operations whose result is 1.0 or 0.0.
  virtual bool ReturnsZeroOrFloatOne() const { return false; }
  // Evaluates one channel on known inputs (index 0 unused); false: cannot.
  virtual bool EvalBool(NumberRep& /*result*/, NumberRep* /*inputs*/, Compiler*) { return false; }
  virtual void EvalDot(NumberRep&, NumberRep*, NumberRep*, NumberRep*, Compiler*) {}
  // Encodes a comparison outcome as the result value.
  virtual void Eval(NumberRep&, bool) const {}
  // Value numbering's hook: 0 or 2 rewritten and done, 1 rewritten and to be
  // simplified again, 3 not handled (the generic rules follow).
  virtual int Simplify(CurrentValue*, NumberRep*, Compiler*) { return 3; }
  virtual bool RewriteWithUses(IRInst*, Compiler*) { return false; }
  // True when inst became a move of a literal holding its computed channels.
  virtual bool Fold(IRInst*, Compiler*) { return false; }
  // Rewrite(consumer, index, inst): the peephole of inst as its consumer (null
  // for a root) reads it through operand index. Result bits (kRewrite*): 1 call
  // again at once on inst's opcode now, 2 the walk must visit inst again, 4 the
  // opcode has no rewrite of its own.
  virtual int Rewrite(IRInst*, int, IRInst*, Compiler*) { return 4; }
  // Bit mask (x 0x1 .. w 0x8) of the fetch arguments a fetch reads.
  virtual unsigned ReadArgsForFetch() const { return 0; }
  // 1 for the rounding address-register loads.
  virtual int InternalRoundingMode() const { return 0; }

  // Operation inputs of inst by kind, plus the fetch extras; -1 where the kind
  // defines none (callers then use the input count).
  // (Defined in backend/ir/ir_inst.h.)
  inline int OperationInputs(const IRInst* inst) const;
  // The same for an instruction with n inputs. Asked for nearly every operand
  // an optimisation looks at, so the common rules are answered here from the
  // kind's rule byte and only the rare ones go out of line.
  int OperationInputsFor(int n) const {
    const int rule = opKind < opinputs::kKinds ? opinputs::kRuleOfKind[opKind] : opinputs::kNone;
    int count;
    if (rule >= 0) {
      count = rule;
    } else if (rule == opinputs::kSources) {
      count = n;
    } else if (rule == opinputs::kOneUnlessBufferInfo) {
      count = opcode == OpTables::IrGetBufferInfo || opcode == OpTables::IrGetBufferInfoExt ? 0 : 1;
    } else if (rule == opinputs::kNone) {
      return -1;
    } else {
      return OperationInputsByRule(rule, n);
    }
    return count + ExtraFetchInputs();
  }
  // Channel class of inst for the required-channel analysis.
  uint32_t ClassifyInst(IRInst* inst, CFG* cfg);
  // Hands inst to the machine-assembler operation of the kind; fetches of
  // kinds 20, 36 and 37 also enter the shader record's texture statistics.
  void Assemble(IRInst* inst, MachineAssembler* assembler, char* buffer, Compiler* compiler);
  // Whether a Rewrite of this opcode may start the tree rebalancing at inst:
  // inst's operation inputs (its input count where the kind fixes none) reach
  // the operand index, and the consumer is null (inst is a root) or of
  // another opcode, so that a chain is rebalanced once, from its top.
  bool TreeRebalancingMayStart(const IRInst* consumer, int index, const IRInst* inst) const;

  // Reshapes the chain of like operations topped by inst (read by user through
  // operand userIndex; user may be null) while option flag 36 is on: the
  // chain's constants are folded into one, long mixed integer add/subtract
  // chains become a sum minus a sum, and each chain is rebalanced. Uses this
  // object's Fold. True when inst itself became a move or a constant, so that
  // the caller rewrites it again; false otherwise, also when other nodes of
  // the chain changed.
  bool ReWriteMakeComputationTreeBushy(IRInst* user, int userIndex, IRInst* inst, Compiler* compiler);
  // Q op (A op B), with inst's source i reading P = A op B: one operand of P
  // moves up into inst and the other meets Q in a one-channel P, so that two
  // broadcast values (literals, interpolated inputs) combine once. allowAbs
  // and allowNegate say whether source i's modifiers may move onto A and B.
  // True when applied; a refused input form leaves both instructions as they
  // were.
  bool ReWriteRearrOne(IRInst* inst, int i, bool allowAbs, bool allowNegate, Compiler* compiler);

  // ---- shared rewrites of the opcode classes; each answers true when it
  // rewrote inst (its opcode, inputs or alive flag) and changes nothing when
  // it answers false ----
  // max(min(x, 1.0), 0.0) and min(max(x, 0.0), 1.0) become a move of x with
  // the result clamp, on targets that support it.
  bool ReWriteMinMaxToClamp(IRInst* inst, Compiler* compiler);
  // max(x, -x) becomes a move of |x| and min(x, -x) one of -|x|, on targets
  // with the absolute-value source modifier.
  bool ReWriteMinMaxXmXToMovAbs(IRInst* inst, Compiler* compiler);
  // dot(V x s, Z), s one channel, becomes dot(V, Z) x s writing inst's one
  // channel, so that the dot product does not wait for the multiply.
  bool ReWriteDP3CommutativityPushOff(IRInst* inst, Compiler* compiler);
  // A float kill of two constants that can never fire loses its alive flag
  // (it stays in its list).
  bool ReWriteUselessKill(IRInst* inst, Compiler* compiler);
  // kill(select(c, a, b) REL k) becomes kill(c REL' 0) when the kill fires
  // exactly when the select takes a.
  bool ReWriteCndKillToKill(IRInst* inst, Compiler* compiler);
  // kill(a + b REL 0) becomes kill(a REL -b) (or kill(-a REL b)).
  bool ReWriteAddKill1ToKill2(IRInst* inst, Compiler* compiler);
  // A select whose condition is a known constant choosing one source in every
  // written channel becomes a move of that source.
  bool ReWriteCndToMov(IRInst* inst, Compiler* compiler);
  // A select whose condition is another select of two constants becomes a
  // select on that select's condition, or a move.
  bool RewriteSimplifyCndInput(IRInst* inst, Compiler* compiler);
  // select_e(set, 0.0, 1.0) and select_gt(set, 1.0, 0.0) of a set yielding
  // 0.0 or 1.0 become a move of the set.
  bool ReWriteSetCndToMov(IRInst* inst, Compiler* compiler);
  // A two-operand float set becomes a subtraction and a greater-or-equal
  // select of 1.0 and 0.0.
  bool ReWriteSetToSubAndCndge(IRInst* inst, Compiler* compiler);
  // A sample with an explicit level that is a known zero becomes the
  // level-zero sample, on targets that have that opcode.
  bool ReWriteSampleLToSampleLZ(IRInst* inst, Compiler* compiler);
  // The level-zero form of a sample with an explicit level (IrSampleLZ for
  // every sample without a form of its own).
  static OpTables::Op LevelZeroSample(uint32_t sampleWithLevel);
  // write (an IrLDSWrite read by user through userIndex) and the write before
  // it on its memory chain, at addresses a non-zero multiple of 4 bytes and at
  // most 255 bytes apart, become one relative write of two values; only when
  // write is the earlier write's one reader. True when combined.
  bool RewriteCombineLDSWrite(IRInst* user, int userIndex, IRInst* write, Compiler* compiler);

  uint32_t opKind = 0;
  uint32_t opcode = 0;
  uint32_t channelClass = 0;
  uint32_t fetchFlags = 0;

 private:
  // The inputs the _CA, _EXT and Ext fetch forms read beyond their kind's.
  int ExtraFetchInputs() const {
    if (fetchFlags & (kFetchOneExtraInput | kFetchOneExtraInputExt)) return 1;
    return (fetchFlags & kFetchTwoExtraInputs) != 0 ? 2 : 0;
  }
  // OperationInputsFor for the rules that depend on more than the kind and
  // the input count (and for kinds that define none).
  int OperationInputsByRule(int rule, int n) const;
};

// Operation kinds that passes and the instruction constructor test by number.
inline constexpr uint32_t kOpKindNone = 0;
inline constexpr uint32_t kOpKindDerivative = 20;
inline constexpr uint32_t kOpKindMove = 21;
inline constexpr uint32_t kOpKindPhi = 23;
inline constexpr uint32_t kOpKindMix = 24;
inline constexpr uint32_t kOpKindEntry = 29;
inline constexpr uint32_t kOpKindExit = 30;
inline constexpr uint32_t kOpKindUndefined = 31;
inline constexpr uint32_t kOpKindLoadConst = 32;
inline constexpr uint32_t kOpKindTextureGradients = 36;
inline constexpr uint32_t kOpKindTexture = 37;
inline constexpr uint32_t kOpKindVertexFetch = 38;

// Derivatives and texture fetches (kinds 20, 36, 37) count as one property.
constexpr bool IsTextureKind(uint32_t kind) {
  return kind == kOpKindDerivative || kind == kOpKindTextureGradients || kind == kOpKindTexture;
}

// The register type of temporaries: R, whatever the type asked about.
OpTables::RegType GetTempRegType(OpTables::RegType type);

// The instruction that last wrote channel c along inst's chain of partial
// writes: inst itself when it writes c, else the definition of its
// partial-write input and so on; null where the chain ends without a writer.
IRInst* FindPWDependency(IRInst* inst, int c);

// The set classes' value-numbering rules: SetToMov, then SetXXToMov, on the
// whole instruction (0 when one applies); then, for each written channel with
// no known result until the shader's fold count reaches the Compiler's fold
// limit, SetToMovS and SetXXToMovS (0 when any applies); 3 when nothing
// changed.
int SimplifyForSet(CurrentValue* cv, NumberRep* knownResults, Compiler* compiler);

// The log of a one-channel power exp(k x log(x)): *log (a candidate, null
// fails) must be an IrLogClamp, or an IrLogIEEE without IEEE float math,
// without negated source or result clamp, writing exactly channel (0-3), or
// several channels when channel is 255; otherwise its chain of partial writes
// is searched. True when found, the log stored through log.
bool CheckForQualifyingLog(IRInst** log, int channel, Compiler* compiler);
// A private copy of the presubtract instruction p, with one use, placed right
// after p; its inputs count one more use each.
IRInst* CloneAndInsertPresub(IRInst* p, Compiler* compiler);
