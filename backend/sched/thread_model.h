// The thread model the scheduler consults: where the thread must yield
// between its fetch and ALU phases, which instructions are real fetches (yield
// points) and which keep the other pipe from yielding. Every operation has a
// default; the target's model (DaskThreadModel on Zentho) overrides some.
//
// Models are built by the target in client memory and released by the target
// through the client's free callback; they are never placed in an arena.
#pragma once

#include <cstdint>

class Compiler;
class IRInst;
struct ParallelGroup;
struct SchedNode;

// Operation kinds of fetches and memory accesses: derivatives, texture
// fetches, vertex fetch, scratch store and load, constant-buffer load, local
// and global data share, UAV and ring-buffer loads.
bool IsFetchOrMemoryKind(uint32_t opKind);

class ThreadModel {
 public:
  explicit ThreadModel(Compiler* owner) : compiler(owner) {}
  virtual ~ThreadModel() = default;
  ThreadModel(const ThreadModel&) = delete;
  ThreadModel& operator=(const ThreadModel&) = delete;

  virtual void SetDirection(bool) {}
  // Latest yield cycle 1, latest fetch cycle 0.
  virtual void Reset();
  // Whether the instruction may issue in the current thread state.
  virtual bool Check(const IRInst*) { return true; }
  // Books an issued node: a real fetch records its cycle; a node reading a
  // yielding edge whose source issued since the latest yield gets the yield
  // mark.
  virtual void Apply(SchedNode* node);
  virtual void AdvanceCycle(const ParallelGroup*) {}
  virtual int LatestYieldCycle() const { return latestYieldCycle; }
  // A fetch issued since the latest yield.
  virtual bool HasUnyieldFetch() const { return latestFetchCycle >= latestYieldCycle; }
  // Default: every fetch or memory kind.
  virtual bool IsRealFetch(const IRInst* inst) const;
  virtual bool IsCFInst(const IRInst*) const { return false; }
  virtual bool IsTexturePipeYieldDisabler(const IRInst*) const { return false; }
  virtual bool IsShaderPipeYieldDisabler(const IRInst*) const { return false; }

  int32_t latestYieldCycle = 1;
  int32_t latestFetchCycle = 0;
  Compiler* compiler;

 protected:
  // The yield mark on inst's instruction; the node's issue cycle becomes the
  // latest yield cycle.
  void MarkYield(SchedNode* node);
};
