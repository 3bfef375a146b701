// Virtual registers: one VRegInfo object per (register type, number, extra
// index) and compile, made on first request by the register table and kept
// until the compile attempt ends. The object records the instructions that
// define and read the register, carries the SSA name stack, and answers a fixed
// set of virtual questions. Each register type is represented by one kind
// (subclass); several kinds place the instruction that gives the register its
// value (a constant or interpolator load in the entry block) or consumes it (an
// export in the exit block) when they are created.
//
// Objects live in the Compiler's IR arena behind their arena word; the deleting
// destructor gives the storage back only while it is the arena's latest block.
#pragma once

#include <cstdint>

#include "backend/ir/arena.h"
#include "backend/ir/arena_containers.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/swizzle.h"

class Block;
class CFG;
class Compiler;
class CurrentValue;
class IRInst;

// VRegInfo flags. Non-local: the register is read outside the block that
// writes it (or is a memory register); set when the IL has been read.
inline constexpr uint32_t kVRegNonLocal = 0x1;
// Every definition must write the register under its name.
inline constexpr uint32_t kVRegPreassigned = 0x2;

class VRegInfo : public ArenaPlaced {
 public:
  // Stores the key; name and temp index -1; serial from the Compiler's register
  // counter; empty use, definition and name-stack vectors.
  VRegInfo(int number, OpTables::RegType type, int extra, Compiler* compiler);
  virtual ~VRegInfo() = default;
  VRegInfo(const VRegInfo&) = delete;
  VRegInfo& operator=(const VRegInfo&) = delete;

  // The register table's way of making a register: the factory of the type's
  // kind. A type without a kind (or outside the table) fails with 13.
  static VRegInfo* Make(int number, OpTables::RegType type, int extra, Compiler* compiler);

  // The register's initial definition, made in the block (the entry block):
  // the value record of the new instruction; null for kinds without one.
  virtual CurrentValue* GenerateInitializationCode(Block*, Compiler*) { return nullptr; }
  virtual int GetEffectiveName() { return number; }
  virtual bool VRegIsVirtual() { return false; }
  virtual bool IsInterpolator() const { return false; }
  virtual bool IsExportValue() const { return false; }
  virtual bool IsFixed() const { return false; }
  virtual bool IsTemp() const { return false; }
  virtual bool IsAddrIndexedSet() const { return false; }
  virtual bool IsLoopIndexedSet() const { return false; }
  virtual bool IsResource() const { return false; }
  virtual int GetRelAddrOffset() const { return 0; }
  virtual VRegInfo* GetReplacingTempIfNecessary(SwizzleOrMaskInfo, CFG*) { return nullptr; }
  virtual IRInst* GetExportInst() const { return nullptr; }
  virtual IRInst* AddDualExportInst(OpTables::RegType, int, Compiler*) { return nullptr; }

  // Records inst as a reader through operand k, unless an operand numbered 1 to
  // k-1 of inst already reads this register (each reader is listed once).
  void BumpUses(int k, IRInst* inst);
  void BumpDefs(IRInst* inst);
  // A new definition writes a pre-assigned register under its name (and gets
  // the final-register flag); a temporary is named by the instruction's id.
  void TransferPropsToDef(IRInst* inst);
  void ReplaceUse(IRInst* old, IRInst* nu);
  void RemoveUse(IRInst* inst);
  void RemoveDef(IRInst* inst);

  // Pushes a value; a second push from the same block in the same caller pass
  // replaces the top instead.
  void SSA_NameStackPush(Block* block, CurrentValue* value);
  void SSA_NameStackReplace(CurrentValue* value);
  void SSA_NameStackPop();

  // The value of the register that reaches block during renaming, making
  // what is missing: the initialisation code of a register nothing has
  // defined, the entry phis and callee definitions that carry a temporary
  // into and out of the subroutine calls being walked.
  CurrentValue* GetActiveDef(Block* block, Compiler* compiler);

  OpTables::RegType type;
  int32_t number;
  int32_t extra;
  int32_t name = -1;
  Vector<IRInst*>* uses = nullptr;
  Vector<IRInst*>* defs = nullptr;
  int32_t tempIndex = -1;
  uint32_t serial = 0;
  uint32_t flags = 0;
  int32_t lastPushBlock = -1;
  int32_t lastPushCaller = -1;
  Vector<CurrentValue*>* nameStack = nullptr;
  // An address register (SA): its value is rounded to the nearest integer
  // when it is used as an index (a MOVA with a control field), else floored.
  uint8_t addressRounding = 0;
};

// Constant and fixed-function registers (C, B, I, F, K, KI, ...): an IrLoadConst
// in the entry block defines each.
class FixedValue : public VRegInfo {
 public:
  FixedValue(int number, OpTables::RegType type, int extra, Compiler* compiler);
  static VRegInfo* NewItem(int number, OpTables::RegType type, int extra, Compiler* compiler);
  int GetEffectiveName() override { return effectiveName; }
  bool VRegIsVirtual() override { return isVirtual; }
  bool IsFixed() const override { return true; }
  // A load carrying no values.
  CurrentValue* GenerateInitializationCode(Block* block, Compiler* compiler) override;
  // A named literal on a target without constant registers is written through
  // a temporary loaded from the named-constant buffer; every other register
  // is written as it is.
  VRegInfo* GetReplacingTempIfNecessary(SwizzleOrMaskInfo mask, CFG* cfg) override;

  int32_t effectiveName;
  bool isVirtual = false;
  VRegInfo* replacingTemp = nullptr;
  IRInst* loadInst = nullptr;  // the IrLoadConst made by the constructor
};

class VertexRegister : public VRegInfo {
 public:
  VertexRegister(int number, OpTables::RegType type, int extra, Compiler* compiler);
  static VRegInfo* NewItem(int number, OpTables::RegType type, int extra, Compiler* compiler);
  bool IsFixed() const override { return true; }
  // A load of the input register of that number.
  CurrentValue* GenerateInitializationCode(Block* block, Compiler* compiler) override;
};

class TempValue : public VRegInfo {
 public:
  TempValue(int number, OpTables::RegType type, int extra, Compiler* compiler);
  static VRegInfo* NewItem(int number, OpTables::RegType type, int extra, Compiler* compiler);
  bool IsTemp() const override { return true; }
  // A vertex input (type V) is fetched; every other temporary shares the
  // CFG's initial value.
  CurrentValue* GenerateInitializationCode(Block* block, Compiler* compiler) override;
};

// System values the hardware places in physical registers when a thread
// starts. Each constructor builds, in the entry block, the IR that gives the
// temporary its value: one IrLoadTemp per physical register and shader (the
// CFG's physical-load table), and the copy or computation at the end of the
// entry block. A physical register outside the CFG's availability set ends
// the compile with 3 before anything is changed (bodies in system_values.cpp).

// Thread id in group, absolute thread id and thread-group id, in three
// components and flattened (I_TID, I_TIDF, A_TID, A_TIDF, T_BID, T_BIDF). A
// target without a location for them ends the compile with 17, no retry.
class ThreadOrBlockInfo : public TempValue {
 public:
  ThreadOrBlockInfo(int number, OpTables::RegType type, int extra, Compiler* compiler);
  static VRegInfo* NewItem(int number, OpTables::RegType type, int extra, Compiler* compiler);

  // The internal temporary (type R) that the divide and modulo instructions
  // of the value take as their third source; 0 until one is made. The
  // flattened types make it, the three-component types use their partner's.
  int32_t companionTemp = 0;
};
// BARY_HOS, QUAD and SI: a copy of the physical register of the register's
// own number.
class StandardIndex : public TempValue {
 public:
  StandardIndex(int number, OpTables::RegType type, int extra, Compiler* compiler);
  static VRegInfo* NewItem(int number, OpTables::RegType type, int extra, Compiler* compiler);
};
// A copy of physical register 1.
class StreamInstance : public TempValue {
 public:
  StreamInstance(int number, OpTables::RegType type, int extra, Compiler* compiler);
  static VRegInfo* NewItem(int number, OpTables::RegType type, int extra, Compiler* compiler);
};
// Copies of the physical register and swizzle the target names.
class PrimitiveIndex : public TempValue {
 public:
  PrimitiveIndex(int number, OpTables::RegType type, int extra, Compiler* compiler);
  static VRegInfo* NewItem(int number, OpTables::RegType type, int extra, Compiler* compiler);
};
class GsInstanceId : public TempValue {
 public:
  GsInstanceId(int number, OpTables::RegType type, int extra, Compiler* compiler);
  static VRegInfo* NewItem(int number, OpTables::RegType type, int extra, Compiler* compiler);
};
// (u, v) from the target's register, completed to (u, v, 1 - u - v).
class DomainLocation : public TempValue {
 public:
  DomainLocation(int number, OpTables::RegType type, int extra, Compiler* compiler);
  static VRegInfo* NewItem(int number, OpTables::RegType type, int extra, Compiler* compiler);
};
class OutputCPID : public TempValue {
 public:
  OutputCPID(int number, OpTables::RegType type, int extra, Compiler* compiler);
  static VRegInfo* NewItem(int number, OpTables::RegType type, int extra, Compiler* compiler);
};

class SharedRegister : public VRegInfo {
 public:
  SharedRegister(int number, OpTables::RegType type, int extra, Compiler* compiler);
  static VRegInfo* NewItem(int number, OpTables::RegType type, int extra, Compiler* compiler);
  // A memory initialisation.
  CurrentValue* GenerateInitializationCode(Block* block, Compiler* compiler) override;
};

// Output registers of fixed meaning (position, depth, colour, ...): an export
// prepended to the exit block consumes each.
class ExportValue : public VRegInfo {
 public:
  ExportValue(int number, OpTables::RegType type, int extra, Compiler* compiler);
  static VRegInfo* NewItem(int number, OpTables::RegType type, int extra, Compiler* compiler);
  bool IsExportValue() const override { return true; }
  IRInst* GetExportInst() const override { return exportInst; }
  // The replacing temporary; the channels written join the export's mask
  // (not for depth, stencil and mask exports, whose masks are fixed).
  VRegInfo* GetReplacingTempIfNecessary(SwizzleOrMaskInfo mask, CFG* cfg) override;

  IRInst* exportInst = nullptr;
  VRegInfo* replacingTemp = nullptr;
};

// Stage inputs and outputs: an output export (vertex, hull, domain) or an
// IrLoadInterp in the entry block (pixel).
class Interpolator : public VRegInfo {
 public:
  Interpolator(int number, OpTables::RegType type, int extra, Compiler* compiler);
  static VRegInfo* NewItem(int number, OpTables::RegType type, int extra, Compiler* compiler);
  bool IsInterpolator() const override { return true; }
  IRInst* GetExportInst() const override { return exportInst; }
  // Outside geometry shaders: the replacing temporary (the register itself
  // without one), the written channels joining the export's mask. In a
  // geometry shader every write gets a new temporary and ring export.
  VRegInfo* GetReplacingTempIfNecessary(SwizzleOrMaskInfo mask, CFG* cfg) override;
  // On targets that need them, an export of the output to (type, number) for
  // RTA, CLD, CUD and VPA, made once per pair; null otherwise.
  IRInst* AddDualExportInst(OpTables::RegType type, int number, Compiler* compiler) override;

  IRInst* exportInst = nullptr;
  Vector<IRInst*>* dualExports = nullptr;
  IRInst* loadInst = nullptr;
  VRegInfo* replacingTemp = nullptr;
};

// A register fixed to physical register N; N must lie in the CFG's
// availability set.
class Physical : public VRegInfo {
 public:
  Physical(int number, OpTables::RegType type, int extra, Compiler* compiler);
  static VRegInfo* NewItem(int number, OpTables::RegType type, int extra, Compiler* compiler);
};

class Resource : public VRegInfo {
 public:
  Resource(int number, OpTables::RegType type, int extra, Compiler* compiler);
  static VRegInfo* NewItem(int number, OpTables::RegType type, int extra, Compiler* compiler);
  bool IsResource() const override { return true; }
  // A load of a temporary.
  CurrentValue* GenerateInitializationCode(Block* block, Compiler* compiler) override;
};

class AddrIndexedSet : public VRegInfo {
 public:
  AddrIndexedSet(int number, OpTables::RegType type, int extra, Compiler* compiler);
  static VRegInfo* NewItem(int number, OpTables::RegType type, int extra, Compiler* compiler);
  bool IsAddrIndexedSet() const override { return true; }
  int GetRelAddrOffset() const override { return relAddrOffset; }

  int32_t relAddrOffset = 0;
};

class LoopRegister : public VRegInfo {
 public:
  LoopRegister(int number, OpTables::RegType type, int extra, Compiler* compiler);
  static VRegInfo* NewItem(int number, OpTables::RegType type, int extra, Compiler* compiler);
};

class LoopIndexedSet : public VRegInfo {
 public:
  LoopIndexedSet(int number, OpTables::RegType type, int extra, Compiler* compiler);
  static VRegInfo* NewItem(int number, OpTables::RegType type, int extra, Compiler* compiler);
  bool IsLoopIndexedSet() const override { return true; }
  int GetRelAddrOffset() const override { return relAddrOffset; }

  int32_t relAddrOffset = 0;

 protected:
  // Names the set by the Compiler's counter of its set class.
  LoopIndexedSet(int number, OpTables::RegType type, int extra, Compiler* compiler, int setClass);
};

// The four set classes, numbered by their Compiler counter.
inline constexpr int kLoopSetConst = 0;
inline constexpr int kLoopSetInput = 1;
inline constexpr int kLoopSetOutput = 2;
inline constexpr int kLoopSetTemp = 3;

class LoopIndexedConstSet : public LoopIndexedSet {
 public:
  LoopIndexedConstSet(int number, OpTables::RegType type, int extra, Compiler* compiler)
      : LoopIndexedSet(number, type, extra, compiler, kLoopSetConst) {}
  static VRegInfo* NewItem(int number, OpTables::RegType type, int extra, Compiler* compiler);
};
class LoopIndexedTempSet : public LoopIndexedSet {
 public:
  LoopIndexedTempSet(int number, OpTables::RegType type, int extra, Compiler* compiler)
      : LoopIndexedSet(number, type, extra, compiler, kLoopSetTemp) {}
  static VRegInfo* NewItem(int number, OpTables::RegType type, int extra, Compiler* compiler);
};
class LoopIndexedInputSet : public LoopIndexedSet {
 public:
  LoopIndexedInputSet(int number, OpTables::RegType type, int extra, Compiler* compiler)
      : LoopIndexedSet(number, type, extra, compiler, kLoopSetInput) {}
  static VRegInfo* NewItem(int number, OpTables::RegType type, int extra, Compiler* compiler);
};
class LoopIndexedOutputSet : public LoopIndexedSet {
 public:
  LoopIndexedOutputSet(int number, OpTables::RegType type, int extra, Compiler* compiler)
      : LoopIndexedSet(number, type, extra, compiler, kLoopSetOutput) {}
  static VRegInfo* NewItem(int number, OpTables::RegType type, int extra, Compiler* compiler);
};

class ExportAddress : public VRegInfo {
 public:
  ExportAddress(int number, OpTables::RegType type, int extra, Compiler* compiler);
  static VRegInfo* NewItem(int number, OpTables::RegType type, int extra, Compiler* compiler);
};

class ImmedConstBuffer : public VRegInfo {
 public:
  using VRegInfo::VRegInfo;
  static VRegInfo* NewItem(int number, OpTables::RegType type, int extra, Compiler* compiler);
  // Element N of the shader's immediate constant buffer as four integer
  // channels: words 4N to 4N + 3, 0 for words beyond the buffer (and for a
  // negative N).
  CurrentValue* GenerateInitializationCode(Block* block, Compiler* compiler) override;
};

// Memory, ring and slot outputs; in a geometry shader each slot type but SMB
// gets its export in the exit block.
class ExportSlot : public VRegInfo {
 public:
  ExportSlot(int number, OpTables::RegType type, int extra, Compiler* compiler);
  static VRegInfo* NewItem(int number, OpTables::RegType type, int extra, Compiler* compiler);
  // A memory initialisation that takes an issue slot.
  CurrentValue* GenerateInitializationCode(Block* block, Compiler* compiler) override;
};
