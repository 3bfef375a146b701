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
#include "backend/ir/reg_types.h"

class Compiler;
class IRInst;
class VRegInfo;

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
  // Hash and compare of the literal hashes, by the number of channel values.
  static int HashKonstant1(void* inst);
  static int HashKonstant2(void* inst);
  static int HashKonstant3(void* inst);
  static int HashKonstant4(void* inst);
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
};
