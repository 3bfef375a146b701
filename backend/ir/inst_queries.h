// Small questions about one instruction that passes ask by kind of
// instruction: selects, the projections of indexed sets and constant caches,
// constant-cache initialisation and reads of the local-data-share queue.
#pragma once

#include <cstdint>

class IRInst;

// The sources the operation itself computes with: all of them when the kind
// defines no number. (Defined in backend/ir/ir_inst.h.)
inline int OperationInputCount(const IRInst* inst);

// The register type operand i reads: its definition's destination type when
// it has a definition, else its own; the destination's own type for i = 0.
// kNoRegType when there is no such operand.
uint32_t OperandRegType(const IRInst* inst, int i);

// The register types a write to which modifies memory or a shared store:
// MEM, SMB, P, G, LDS and UAV.
bool IsMemoryRegType(uint32_t t);

// The float, 0.5, compare-with-one and integer conditional selects.
bool IsConditionalSelect(const IRInst* inst);
// A projection of CBI, TBI, ORI, AR or SBI.
bool IsBaseRelativeProjection(const IRInst* inst);
// A projection whose source 1 is an indexed output set (OLI, ORI).
bool IsIndexedOutProjection(const IRInst* inst);
// A projection of kc or kc_al.
bool IsConstCacheProjection(const IRInst* inst);
// A projection whose source 1 is the local data share.
bool IsLDSAtomicProjection(const IRInst* inst);
// A memory initialisation of a CK register.
bool IsConstCacheMemInit(const IRInst* inst);
// The first operation input whose definition writes the LDS queue; 0 when none.
int InstReadLDSQueue(const IRInst* inst);

// The distance, in 4-byte units, from the first to the second address an
// IrLDSWriteRel writes (per-kind word 1).
uint32_t LdsRelativeOffset(const IRInst* inst);
void SetLdsRelativeOffset(IRInst* inst, uint32_t units);
