// Register groups of the allocator's destinations. A target has up to four
// register groups (temporaries, alternate temporaries, clause temporaries,
// previous-value registers), each a run of physical registers from the
// CFG's groupStart to its groupEnd; the Zentho target has one.
#pragma once

#include <cstdint>

class CFG;
class Compiler;
class IRInst;

inline constexpr int kMaxRegisterGroups = 4;

enum RegGroups : int32_t {
  kRegGroupTemp = 0,
  kRegGroupAltTemp = 1,
  kRegGroupClauseTemp = 2,
  kRegGroupPrevValue = 3,
};

// The limit of a group: the target's temporary, alternate, clause and
// previous-value limits added up to it (the groups follow each other), asked
// afresh; -1 for a group above 3.
int GetLimitForGroup(RegGroups group, Compiler* compiler);

// The target's register-group count, at most kMaxRegisterGroups and not
// below 0.
int RegisterGroupCount(const Compiler* compiler);

// The register group of inst's destination: 1 for Rt, -1 for a type other
// than R, 0 for a virtual R, and for a physical R the first group whose
// range holds the register (-1 when none does).
int GetGroupNum(const IRInst* inst, const CFG* cfg, const Compiler* compiler);

// The destination type belongs to a register group (R or Rt).
bool DefInGroup(const IRInst* inst);
