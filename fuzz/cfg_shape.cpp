// Random structured block graphs, built through the block constructors the
// way the IL translation builds them (ifs, loops, breaks, continues, returns,
// calls of subroutines, ends of inlined bodies, dead code behind two-sided
// breaks), go through canonicalisation, return lowering, inlining, break and
// continue lowering (with option flag 56 off and on) and the removal of
// unreachable blocks, loop simplification, unrolling, partial unrolling of
// while loops, break elimination and the removal of one loop as a dead
// region. After each pass the graph is checked: symmetric edges, every named
// block and instruction in place, register lists and the root set consistent,
// loop depths, and the canonical shape where a pass promises it. The
// generated programs are well formed (calls only go to later subroutines), so
// no pass may fail, except break elimination refusing a shape with code 1
// and a stage running out of constant registers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/vreg_table.h"
#include "tests/support/cfg_builder.h"
#include "tests/support/cfg_check.h"
#include "tests/support/plain_compiler.h"

namespace {

constexpr int kMaxSubroutines = 4;
constexpr int kMaxOpen = 10;
constexpr int kMaxOps = 160;

enum Kind : uint8_t { kIf, kIfElse, kLoop, kInlined };

// Reads the program from the input; nothing in it has a destructor, since
// the passes it feeds may jump back to the fuzz entry.
struct Generator {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  vxtest::CfgBuilder* g;
  SubrEntryBlock* subs[kMaxSubroutines] = {};
  int subCount = 0;
  Kind open[kMaxOpen] = {};
  int openIds[kMaxOpen] = {};
  int openCount = 0;
  int nextInlineId = 100;

  bool More() const { return pos < size; }
  uint8_t Byte() { return pos < size ? data[pos++] : 0; }

  // The innermost loop lies inside the innermost inlined body (or there is
  // none around): a jump may leave to it.
  bool JumpAllowed() const {
    for (int i = openCount - 1; i >= 0; --i) {
      if (open[i] == kLoop) return true;
      if (open[i] == kInlined) return false;
    }
    return false;
  }
  int ReturnId(int self) const {
    for (int i = openCount - 1; i >= 0; --i)
      if (open[i] == kInlined) return openIds[i];
    return self;
  }
  void Close() {
    Kind k = open[--openCount];
    if (k == kIf || k == kIfElse) g->EndIf();
    if (k == kLoop) g->EndLoop();
    if (k == kInlined) g->EndInlined(openIds[openCount]);
  }
  // After a jump nothing more goes into its block: an if goes on with its
  // else side or ends, a loop ends.
  void AfterJump() {
    Kind k = open[openCount - 1];
    if (k == kIf) {
      open[openCount - 1] = kIfElse;
      g->Else();
    } else {
      Close();
    }
  }
  void Jump(bool isBreak) {
    if (!JumpAllowed()) return;
    if (open[openCount - 1] == kInlined) return;
    if (isBreak) {
      g->Break();
    } else {
      g->Continue();
    }
    AfterJump();
  }

  // One body: the main program (self 0) or subroutine self; calls go to
  // subroutines after it.
  void Body(int self) {
    for (int ops = 0; ops < kMaxOps && More(); ++ops) {
      uint8_t b = Byte();
      if (b == 0xFF) break;  // the end of this body
      switch (b % 12) {
        case 0:
          g->Write(1 + Byte() % 8, static_cast<float>(b >> 4));
          break;
        case 1:
          if (openCount < kMaxOpen) {
            g->If(g->Test(1 + Byte() % 8));
            open[openCount++] = kIf;
          }
          break;
        case 2:
          if (openCount > 0 && open[openCount - 1] == kIf) {
            g->Else();
            open[openCount - 1] = kIfElse;
          }
          break;
        case 3:
        case 5:
          if (openCount > 0) Close();
          break;
        case 4:
          // A counted loop, or a while loop (for partial unrolling and break
          // elimination) when bit 4 of the byte is set.
          if (openCount < kMaxOpen) {
            if ((b & 0x10) != 0) {
              g->While();
            } else {
              g->Loop();
            }
            open[openCount++] = kLoop;
          }
          break;
        case 6:
          Jump(true);
          break;
        case 7:
          Jump(false);
          break;
        case 8:
          g->Return(ReturnId(self == 0 ? 0 : 50 + self));
          break;
        case 9: {
          int first = self;  // subroutine self is subs[self - 1]
          if (first < subCount) g->Call(subs[first + Byte() % (subCount - first)]);
          break;
        }
        case 10:
          if (openCount < kMaxOpen) {
            openIds[openCount] = nextInlineId++;
            open[openCount++] = kInlined;
          }
          break;
        case 11:
          // if (c) break; else break; and dead code behind it.
          if (openCount + 1 < kMaxOpen && JumpAllowed()) {
            g->If(g->Test(1 + Byte() % 8));
            open[openCount++] = kIf;
            g->Break();
            AfterJump();
            g->Break();
            AfterJump();
            g->Write(9);
          }
          break;
      }
    }
    while (openCount > 0) Close();
  }
};

bool Checked(CFG* cfg, bool canonical, const char* after) {
  std::string fault = vxtest::CheckGraph(cfg, canonical);
  if (fault.empty()) return true;
  std::fprintf(stderr, "after %s: %s\n", after, fault.c_str());
  return false;
}

size_t Jumps(CFG* cfg) { return cfg->breakBlocks->Count() + cfg->continueBlocks->Count(); }

// Set while break elimination runs: its refusals end the run without a fault.
// So does running out of constant registers (the flags of the lowered jumps
// of many while loops need more than a stage has).
bool g_breakElimination = false;

// Nothing with a destructor lives in this frame across a call that can fail.
void RunOnce(Compiler* c, const uint8_t* data, size_t size, bool lowerJumps) {
  c->resultCode = 0;
  lowerJumps ? c->SetOptFlag(56) : c->ResetOptFlag(56);
  // Unrolling under its default flags, and with 57, 58 and 170 in the run
  // that lowers jumps.
  for (int f : {57, 58, 170}) lowerJumps ? c->SetOptFlag(f) : c->ResetOptFlag(f);
  bool ok = true;
  if (setjmp(*c->jumpBuffer) == 0) {
    CFG* cfg = vxtest::NewShaderGraph(c, 0);
    cfg->vregTable->Init(true);
    // While loops share an integer loop constant: every integer constant
    // register is free, as in a client record that names none.
    for (uint32_t& w : c->target->availIntConsts) w = ~0u;
    vxtest::CfgBuilder g(cfg);
    Generator gen{data, size, 0, &g};
    g.Start();
    gen.subCount = size > 0 ? data[0] % (kMaxSubroutines + 1) : 0;
    gen.pos = 1;
    for (int i = 0; i < gen.subCount; ++i) gen.subs[i] = g.Subroutine(i + 1);
    gen.Body(0);
    g.EndMain();
    for (int i = 0; i < gen.subCount; ++i) {
      g.BeginSubroutine(gen.subs[i]);
      gen.Body(i + 1);
      g.EndSubroutine(gen.subs[i]);
    }
    cfg->flags |= kCfgILTranslated;
    ok = ok && Checked(cfg, false, "building");
    cfg->CanonicalizeGraph(cfg->entryBlock, cfg->exitBlock);
    ok = ok && Checked(cfg, true, "canonicalisation");
    cfg->ProcessCRet();
    ok = ok && Checked(cfg, true, "return lowering");
    cfg->SelectiveInlining();
    ok = ok && Checked(cfg, false, "inlining");
    // Break elimination refuses shapes it cannot rebuild with code 1 (no
    // breaking if, one without a plain predecessor, no join block).
    g_breakElimination = true;
    cfg->EliminateBreaks();
    g_breakElimination = false;
    ok = ok && Checked(cfg, false, "break elimination");
    if (c->OptFlagIsOn(56)) {
      bool continues = cfg->continueBlocks->Count() != 0;
      cfg->ProcessContinueBlock();
      ok = ok && Checked(cfg, continues, "continue lowering");
      bool breaks = Jumps(cfg) != 0;
      cfg->ProcessBreakBlock();
      ok = ok && Checked(cfg, breaks, "break lowering");
    }
    cfg->RemoveUnreachableBlocks();
    ok = ok && Checked(cfg, false, "unreachable-block removal");
    cfg->SimplifyLoops();
    ok = ok && Checked(cfg, false, "loop simplification");
    cfg->UnrollLoops();
    ok = ok && Checked(cfg, false, "loop unrolling");
    cfg->PartialUnrollLoops();
    ok = ok && Checked(cfg, false, "partial unrolling");
    // The first loop left goes as a dead region.
    for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
      auto* b = static_cast<Block*>(n);
      if (!b->IsLoopHeader() || b->NumPredecessors() == 0) continue;
      auto* l = static_cast<LoopHeader*>(b);
      if (l->postLoopFooter == nullptr || !l->postLoopFooter->HasSuccessors()) continue;
      cfg->KillInstsInPath(l, l->postLoopFooter);
      cfg->KillGraph(l, l->postLoopFooter);
      ok = ok && Checked(cfg, false, "region removal");
      break;
    }
  } else if ((!g_breakElimination || c->resultCode != 1) && c->resultCode != kResultNoConstRegister) {
    std::fprintf(stderr, "a pass failed with code %d\n", c->resultCode);
    ok = false;
  }
  g_breakElimination = false;
  c->currentCfg = nullptr;
  c->WipeArena(Compiler::kScratchArena);
  c->WipeArena(Compiler::kIRArena);
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vxtest::PlainCompiler* plain = new vxtest::PlainCompiler;
  Compiler* c = plain->get();
  if (c == nullptr) abort();
  RunOnce(c, data, size, false);
  RunOnce(c, data, size, true);
  return 0;
}
