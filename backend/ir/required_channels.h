// Which channels of a source an instruction really reads to produce the
// channels it writes, by the channel class of its opcode, and the swizzle and
// mask rewrites built on that answer.
//
// Required channels are given in the operation's channel space (after the
// source's swizzle); MarkUsedChannels maps them back to the channels of the
// source value. Resource and unordered-access records that the instruction
// names but the CFG's tables do not hold read as unknown, which asks for more
// channels (always safe).
#pragma once

#include "backend/ir/swizzle.h"

class CFG;
class IRInst;

RequiredChannels MarkRequiredSrcChannels(IRInst* inst, int i, CFG* cfg, SwizzleOrMaskInfo mask);
// Address channels of an unordered-access operation on record uav.
RequiredChannels UavAddrRequiredChan(CFG* cfg, int uav);
// Data channels of an unordered-access store or atomic.
RequiredChannels UavDataRequiredChan(CFG* cfg, IRInst* inst);
// The channels of source i's value that the instruction reads for the result
// channels in required.
RequiredChannels MarkUsedChannels(IRInst* inst, int i, RequiredChannels required, CFG* cfg);
// Source i's swizzle entries that the instruction does not read become 4.
void WildCardSwizzle(IRInst* inst, int i, CFG* cfg);
// Entries of the operation inputs' swizzles for channels the destination
// leaves unwritten become 4.
void OptSwizzlesOfParallelOpToAny(IRInst* inst);
// to's mask: written where from writes or forces a channel, else not written.
void CopyMaskInverted(IRInst* to, const IRInst* from);
// to's mask: b's entry where b writes or forces the channel, else a's.
void CopyMaskBlended(IRInst* to, const IRInst* a, IRInst* b);

// Partial-write tests against the definition of source i (false when the
// source has none).
bool AllInputChannelsArePW(IRInst* inst, int i);
bool AllInputChannelsAreWritten(IRInst* inst, int i);
bool AllRequiredInputChannelsAreWritten(IRInst* inst, int i, IRInst* def, CFG* cfg);
// Whether def writes a channel that user takes from its partial-write input.
bool DefIntersectPWUse(IRInst* def, IRInst* user);
