// Mixes of encoded constants: a partial write whose other part moves a
// constant every reader can encode becomes a per-channel select, so that the
// readers encode the constant channels instead of reading a register that
// merges them.
#pragma once

class CFG;
class IRInst;

// The built body of MixEncodedConstant (peepholes.h), the peephole table's
// default entry: i, the definition user reads through operand k, is rebuilt
// in place as a select when one of its two shapes applies; true then.
bool MixPartialWriteOfEncodedConstant(IRInst* user, int k, IRInst* i, CFG* cfg);
