// The thread model the scheduler consults: which instructions are real fetches
// (yield points). The target's model answers; without one the Zentho answers
// apply.
#pragma once

class IRInst;

class ThreadModel {
 public:
  // Operation kind 38 and the opcodes 101-109, 115, 117 and 169.
  bool IsRealFetch(const IRInst* inst) const;
};
