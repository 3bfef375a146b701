// The intermediate representation of one shader inside one compile attempt.
//
// Only the owner and the fields the IL instruction iterator writes are here so
// far; the block list, register table, instruction sets and the per-shader state
// of the passes join this class as they are built.
#ifndef VORNIX_BACKEND_IR_CFG_H
#define VORNIX_BACKEND_IR_CFG_H

#include <stdint.h>

#include "backend/ir/arena.h"
#include "backend/ir/arena_containers.h"

class Compiler;
class IRInst;

class CFG : public ArenaPlaced {
 public:
  explicit CFG(Compiler* owner) : compiler(owner) {}

  Compiler* compiler;
  // IL_Shader_Type of the program: 0 vertex, 1 pixel, 2 geometry, 3 compute,
  // 4 hull, 5 domain. Set by the IL instruction iterator from the version token.
  int32_t shaderKind = 0;
  // Language code of the stream's language token (bits 0-7); a code of 0 becomes
  // 5 for a vertex stream and 4 for any other.
  uint32_t language = 0;

  // Flag word: independent bits set and tested by many phases (0x4 SSA form,
  // 0x40 use lists kept, 0x200 global register assignments exist, 0x400000
  // derivatives or texture fetches present, 0x2000000 memory or an immediate
  // constant buffer present).
  uint32_t flags = 0;
  // Raised by one for each walk that marks blocks.
  uint32_t visitStamp = 0;

  // Register allocation, indexed by virtual register number: the physical
  // register of each number, the union-find parent of coalesced numbers (an
  // entry that is its own parent is a representative) and the allocated
  // register type. Null until register allocation builds them.
  Vector<int32_t>* physicalAssignment = nullptr;
  Vector<int32_t>* coalesceParent = nullptr;
  Vector<int32_t>* allocatedType = nullptr;

  // The register number the assembler encodes for inst's destination.
  int32_t EncodingForAsmIgnoreUndef(const IRInst* inst) const;
  int32_t EncodingForAsm(const IRInst* inst) const { return EncodingForAsmIgnoreUndef(inst); }
  // The register type recorded for inst's destination after allocation.
  int32_t GetRegisterType(const IRInst* inst) const;
  // The id the next block constructed will receive.
  int32_t GetBlockIndex() const;
};

// CFG flag-word bits the instruction and block records use.
inline constexpr uint32_t kCfgSsaForm = 0x4;
inline constexpr uint32_t kCfgUseLists = 0x40;
inline constexpr uint32_t kCfgGlobalAssignments = 0x200;
inline constexpr uint32_t kCfgHasTextureFetch = 0x400000;
inline constexpr uint32_t kCfgHasMemory = 0x2000000;

#endif  // VORNIX_BACKEND_IR_CFG_H
