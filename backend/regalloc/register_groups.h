// Register groups of the allocator's destinations. A target has up to four
// register groups (temporaries, alternate temporaries, clause temporaries,
// previous-value registers), each a run of physical registers from the
// CFG's groupStart to its groupEnd; the Zentho target has one.
#pragma once

class CFG;
class Compiler;
class IRInst;

inline constexpr int kMaxRegisterGroups = 4;

// The target's register-group count, at most kMaxRegisterGroups and not
// below 0.
int RegisterGroupCount(const Compiler* compiler);

// The register group of inst's destination: 1 for Rt, -1 for a type other
// than R, 0 for a virtual R, and for a physical R the first group whose
// range holds the register (-1 when none does).
int GetGroupNum(const IRInst* inst, const CFG* cfg, const Compiler* compiler);

// The destination type belongs to a register group (R or Rt).
bool DefInGroup(const IRInst* inst);
