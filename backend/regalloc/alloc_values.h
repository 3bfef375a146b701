// The questions the register allocator asks of one instruction: whether its
// result takes part in allocation, whether it is an ALU operation or a plain
// copy, which input carries its partial-write chain and which channels its
// destination writes. Shared by liveness, partition flattening, indexed
// arrays and graph building.
#pragma once

#include <cstdint>

class IRInst;

// Operation kinds the rules below test by number.
inline constexpr uint32_t kOpKindVertexFetchFamily = 38;
inline constexpr uint32_t kOpKindScratchStore = 39;
inline constexpr uint32_t kOpKindScratchStore2 = 40;
inline constexpr uint32_t kOpKindPresubBX2Neg = 25;
inline constexpr uint32_t kOpKindPresubSub = 26;

// The target feature bit of scratch memory: spilling, and the conversions
// between scratch buffers and registers, need it.
inline constexpr uint32_t kFeatureScratchCapability = 0x8000;

// Second flag word: the value lives in scratch memory (spill mark), and it
// can be computed again at its uses instead of being reloaded.
inline constexpr uint32_t kInst2SpillMark = 0x1;
inline constexpr uint32_t kInst2RematMark = 0x2;

// A value the allocator gives a register: the instruction has an output, its
// destination type is register-allocated, it is neither an export nor
// excluded from allocation, and it is not an undefined value.
bool IsAllocatableValue(const IRInst* inst);

// Operation kinds 6, 7, 8, 11, 15 to 19, 21, 22 and 56 to 62.
bool IsAluInst(const IRInst* inst);

// The input that supplies the channels a partial write leaves alone (its last
// input); null without the partial-write flag.
IRInst* PartialWriteInput(const IRInst* inst);

// The destination channels whose mask byte is not 1 (written, forced zero or
// forced one), one bit per channel (x = bit 0).
uint32_t WrittenChannels(const IRInst* inst);

// Skipped by liveness and by the use pass of graph building: mixes,
// presubtracts and the block's boundary markers.
bool IsLivenessPseudo(const IRInst* inst);

// Every operation input reads each channel from itself (or reads nothing)
// without negate or absolute value.
bool ReadsUnmodifiedIdentity(const IRInst* inst);

// A move whose destination may share its source's register: unmodified
// identity reads, no clamp, shift or forced channel, an ordinary destination
// (no indexed set, no export, no partial write, not SR or SBI, nor reading
// SR or SBI), and a source defined by an allocatable value.
bool IsPlainCopy(const IRInst* inst);
