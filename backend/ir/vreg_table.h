// The directory of a shader's virtual registers: answers the one VRegInfo that
// stands for a (type, number, extra index) key, creating it on request, and
// carries the shared state of the literal-constant pool and the output numbers
// the IL reader remaps onto fixed export types.
//
// One table per CFG, in the IR arena; empty until Init. Registers are never
// removed before the table is destroyed.
#pragma once

#include <cstdint>

#include "backend/ir/arena.h"
#include "backend/ir/arena_containers.h"
#include "backend/ir/konst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/swizzle.h"

class Compiler;
class IRInst;
class VRegInfo;
class CFG;

// A fresh internal temporary of the shader: register type R with the next
// negative number (-1, -2, ...) of the Compiler's internal counter.
VRegInfo* NewInternalTemp(CFG* cfg);
VRegInfo* NewInternalTemp(Compiler* c);

class VRegTable : public ArenaPlaced {
 public:
  explicit VRegTable(Compiler* owner) : compiler(owner) {}
  // Runs the deleting destructor of every register, then destroys the
  // register hash.
  ~VRegTable();
  VRegTable(const VRegTable&) = delete;
  VRegTable& operator=(const VRegTable&) = delete;

  // Builds the hashes, lists and probes and resets the Compiler's register,
  // temporary and fixed-register counters; once per shader.
  void Init(bool vertexShader);
  // The register of the remapped key, or null.
  VRegInfo* Find(OpTables::RegType type, int number, int extra);
  // Makes and files a register of the remapped key without looking first: an
  // existing key is hidden by the new register.
  VRegInfo* Create(OpTables::RegType type, int number, int extra);
  VRegInfo* FindOrCreate(OpTables::RegType type, int number, int extra);
  // The next literal number (-1, -2, ...).
  int NextKonstNum() { return nextKonstNum--; }
  // PIVO outputs recorded as position or point size become (EP, 0), (ES, 0).
  void TypeExports(OpTables::RegType& type, int& number) const;
  // RTA, CLD, CUD and VPA.
  static bool TypeDualExports(OpTables::RegType type) { return (type & ~3) == OpTables::kRegRTA; }
  // Shifts output and constant numbers while a merged shader pair compiles.
  void AdjustForMergeShader(OpTables::RegType type, int& number) const;
  int NumTempsInList() const;
  // Destroys every register and leaves the hash empty.
  void Clear();

  static int HashVRegInfo(void* r);
  static int CompareVRegInfo(void* a, void* b);

  // ---- literal-constant pool ----
  // A request for n (1-4) values is answered by a literal that holds them in
  // any channels and order, else (on targets with literal packing, feature bit
  // 0x1) by free channels of the nearest literal with room, else by a new
  // literal. swizzle receives, for each requested value, the channel of the
  // answer that holds it. The VReg form answers the K register (graphs before
  // SSA form), the Inst form the literal's load (SSA form).
  VRegInfo* FindOrCreateVReg(int n, SwizzleOrMaskInfo& swizzle, Konst a, Konst b, Konst c, Konst d);
  VRegInfo* FindOrCreateVReg(Konst a, SwizzleOrMaskInfo& swizzle);
  VRegInfo* FindOrCreateVReg(Konst a, Konst b, SwizzleOrMaskInfo& swizzle);
  VRegInfo* FindOrCreateVReg(Konst a, Konst b, Konst c, SwizzleOrMaskInfo& swizzle);
  VRegInfo* FindOrCreateVReg(Konst a, Konst b, Konst c, Konst d, SwizzleOrMaskInfo& swizzle);
  IRInst* FindOrCreateInst(int n, SwizzleOrMaskInfo& swizzle, Konst a, Konst b, Konst c, Konst d);
  IRInst* FindOrCreateInst(Konst a, SwizzleOrMaskInfo& swizzle);
  IRInst* FindOrCreateInst(Konst a, Konst b, SwizzleOrMaskInfo& swizzle);
  IRInst* FindOrCreateInst(Konst a, Konst b, Konst c, SwizzleOrMaskInfo& swizzle);
  IRInst* FindOrCreateInst(Konst a, Konst b, Konst c, Konst d, SwizzleOrMaskInfo& swizzle);
  // Files a literal under every non-empty subset of its first n channels, each
  // in the hash of the subset's size.
  void MultipleKonstInsert(int n, IRInst* literal);
  // Takes the literal out of the hash of the length of its leading run of
  // defined channels (that one filing only).
  void RemoveConstant(IRInst* literal);

  // The load that defines the constant register (type, number, 0): its first
  // definition, or a new IrLoadConst among the entry block's loads.
  IRInst* FindOrCreateInstForConst(OpTables::RegType type, int number);

  // ---- the constants the program defines ----
  // A recorded literal holding the float values in the channels the swizzle
  // names (zeros of either sign are equal); its write mask becomes all
  // written. Null when none does.
  IRInst* FindMatchingDef(float* values, SwizzleOrMaskInfo& swizzle) const;
  // A recorded literal holding the values in any channels whose swizzle, so
  // re-pointed, the target accepts; the swizzle keeps the changes made for the
  // last literal tried.
  IRInst* FindMatchingDefReswizzled(float* values, SwizzleOrMaskInfo& swizzle) const;
  // True when the literal is recorded and one of its first n defined channels
  // holds another value; otherwise records it (when absent) and answers false.
  bool IsDefinedConstMismatchedElseAdd(IRInst* literal, int n, unsigned* values);

  // The hash fold: (x >> t) XOR t, t the trailing zero bits of x; 0 for 0.
  static unsigned RightShiftKonst(unsigned x);
  // Hash and compare of the literal hashes, by the number of channel values.
  // The hash is the fold of the sum of the first k values, so it does not
  // depend on their order.
  static int HashKonstant1(void* inst);
  static int HashKonstant2(void* inst);
  static int HashKonstant3(void* inst);
  static int HashKonstant4(void* inst);
  // 0 when stored holds the first n values of probe (writing, into stored's
  // match swizzle, the channel that holds each), -1 otherwise.
  static int CompareKonstant(IRInst* stored, IRInst* probe, unsigned n);
  static int CompareKonstant1(void* a, void* b);
  static int CompareKonstant2(void* a, void* b);
  static int CompareKonstant3(void* a, void* b);
  static int CompareKonstant4(void* a, void* b);

  Compiler* compiler;
  HashTable<VRegInfo*>* registers = nullptr;
  InternalHashTable* literals[4] = {};  // literal loads by 1, 2, 3 or 4 channel values
  Vector<IRInst*>* encodedConstants = nullptr;
  uint32_t definedConstCount = 0;
  Vector<IRInst*>* definedConstants = nullptr;
  VRegInfo* probe = nullptr;          // key fields overwritten before each lookup
  IRInst* probeConstant = nullptr;    // channel values overwritten before each literal lookup
  bool vertexShader = false;
  int32_t nextKonstNum = -1;
  int32_t positionOutput = -1;   // PIVO number of the position output
  int32_t pointSizeOutput = -1;  // PIVO number of the point-size output
  int32_t clipDistanceOutputs[2] = {-1, -1};

 private:
  void Remap(OpTables::RegType& type, int& number) const;
  // Writes the first n of the values into the probe constant; true when one of
  // them is named.
  bool FillProbe(int n, const Konst* values);
  // Gives a load the first n of the values, each defined unless named.
  static void FillLiteral(IRInst* load, int n, const Konst* values);
};
