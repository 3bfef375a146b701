// Refusals through the IL-level interface, with calls inlined (the default)
// and kept (SCOption_KEEP_CALLS): a broken switch is refused at once rather
// than looped on, calls nested deeper than 32 are refused by the call-depth
// limit whichever way they are compiled, and every refusal of results 1 and
// 13 names what it refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/ir/compiler.h"
#include "backend/ir/compiler_external.h"
#include "il_opcodes.h"
#include "sc_interface.h"
#include "tests/backend_il/iterator_harness.h"
#include "tests/support/zentho_handle_test.h"

namespace {

using iltest::C;
using iltest::kMod;
using iltest::Op;
using iltest::R;
using iltest::Reg;

constexpr uint32_t kKeepCalls = 42;  // SCOption_KEEP_CALLS
const uint32_t kPos = Reg(IL_REGTYPE_POS, 0);
const uint32_t kV0 = Reg(IL_REGTYPE_VERTEX, 0);

std::vector<uint32_t> Cat(std::initializer_list<std::vector<uint32_t>> parts) {
  std::vector<uint32_t> t = {iltest::kLangGL, iltest::Version(IL_SHADER_VERTEX)};
  for (const auto& p : parts) t.insert(t.end(), p.begin(), p.end());
  return t;
}

// The vertex stage's input and its position export.
const std::vector<uint32_t> kDeclareV0 = {Op(IL_OP_DCLV), kV0};
const std::vector<uint32_t> kExport = {Op(IL_OP_MOV), kPos, R(0)};

class ILRefusals : public vxtest::ZenthoHandleTest {
 protected:
  // The internal result of compiling the vertex stream, calls kept or not.
  int Compile(const std::vector<uint32_t>& il, bool keepCalls) {
    if (keepCalls) {
      CompileVertexStream(il, {kKeepCalls});
    } else {
      CompileVertexStream(il);
    }
    return handle_->compiler->resultCode;
  }
  std::string Detail() const { return handle_->compiler->resultDetail; }
};

// switch r0; case 6; case 6; case 262144; then, before the switch is closed,
// the main program ends or the function holding it returns.
const std::vector<uint32_t> kOpenSwitch = {Op(IL_OP_SWITCH), R(0),       Op(IL_OP_CASE), 6,
                                           Op(IL_OP_CASE),   6,          Op(IL_OP_CASE), 262144};

// A chain of 2,000 dependent multiply-adds: more than the stage's 1,536
// instruction slots (on a handle of default client settings), so that the
// first attempt, which inlines calls, does not fit and the retry reads the
// functions behind the main program too.
std::vector<uint32_t> TooLongForOneAttempt() {
  std::vector<uint32_t> t = {Op(IL_OP_MOV), R(0), kV0};
  for (int k = 0; k < 2000; ++k) t.insert(t.end(), {Op(IL_OP_MAD), R(0), R(0), kV0, C(k % 8)});
  return t;
}

TEST_F(ILRefusals, ABrokenSwitchIsRefusedAtOnce) {
  struct Case {
    const char* name;
    std::vector<uint32_t> stream;
    // Null: the main program's end is the end of the stream while calls
    // are inlined, and the operation it stopped at while they are kept.
    const char* detail;
  };
  const Case cases[] = {
      // The main program ends inside the switch.
      {"EndmainInsideTheSwitch",
       Cat({kOpenSwitch, {Op(IL_OP_ENDMAIN), Op(IL_OP_ENDSWITCH), Op(IL_OP_END)}}), nullptr},
      // An uncalled function returns inside it, behind a main program too
      // long for the first attempt.
      {"RetInsideTheSwitchOfAnUncalledFunction",
       Cat({kDeclareV0, TooLongForOneAttempt(), kExport, {Op(IL_OP_ENDMAIN), Op(IL_OP_FUNC), 1}, kOpenSwitch,
            {Op(IL_OP_RET), Op(IL_OP_ENDSWITCH), Op(IL_OP_END)}}),
       "an if, loop or switch still open at IL operation RET"},
      // The next function starts inside it.
      {"FuncInsideTheSwitchOfAnUncalledFunction",
       Cat({kDeclareV0, TooLongForOneAttempt(), kExport, {Op(IL_OP_ENDMAIN), Op(IL_OP_FUNC), 1}, kOpenSwitch,
            {Op(IL_OP_FUNC), 2, Op(IL_OP_RET), Op(IL_OP_ENDSWITCH), Op(IL_OP_RET), Op(IL_OP_END)}}),
       "an if, loop, switch or call still open at IL operation FUNC"},
  };
  for (const Case& c : cases) {
    for (bool keepCalls : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (keepCalls ? ", calls kept" : ", default options"));
      EXPECT_EQ(Compile(c.stream, keepCalls), kResultInternal);
      const char* detail = c.detail != nullptr ? c.detail
                           : keepCalls         ? "an if, loop, switch or call still open at IL operation ENDMAIN"
                                               : "the program ends inside an if, loop, switch or call";
      EXPECT_EQ(Detail(), detail);
    }
  }
}

// A main program that runs into a function and never meets ENDMAIN (found
// by fuzzing): refused while the stream is read, before any later pass
// meets a main program without an end.
TEST_F(ILRefusals, FunctionsWithoutTheMainProgramsEndAreRefused) {
  const std::vector<uint32_t> il = Cat({kDeclareV0, {Op(IL_OP_MOV), R(0), kV0}, kExport, {Op(IL_OP_CALL), 2},
                                        {Op(IL_OP_FUNC), 2, Op(IL_OP_MOV), R(1), R(0), Op(IL_OP_RET)},
                                        {Op(IL_OP_END)}});
  for (bool keepCalls : {false, true}) {
    SCOPED_TRACE(keepCalls ? "calls kept" : "default options");
    EXPECT_EQ(Compile(il, keepCalls), kResultInternal);
    EXPECT_EQ(Detail(), "functions but no ENDMAIN that ends the main program");
  }
}

// main calls f1, f(k) calls f(k+1), the last one computes r0.
std::vector<uint32_t> CallChain(uint32_t depth) {
  std::vector<uint32_t> t = Cat({kDeclareV0, {Op(IL_OP_CALL), 1}, kExport, {Op(IL_OP_ENDMAIN)}});
  for (uint32_t k = 1; k <= depth; ++k) {
    t.insert(t.end(), {Op(IL_OP_FUNC), k});
    if (k < depth) {
      t.insert(t.end(), {Op(IL_OP_CALL), k + 1});
    } else {
      t.insert(t.end(), {Op(IL_OP_MOV), R(0), kV0});
    }
    t.push_back(Op(IL_OP_RET));
  }
  t.push_back(Op(IL_OP_END));
  return t;
}

TEST_F(ILRefusals, CallsNestedDeeperThan32AreRefusedByTheLimit) {
  for (bool keepCalls : {false, true}) {
    SCOPED_TRACE(keepCalls ? "calls kept" : "calls inlined");
    EXPECT_EQ(Compile(CallChain(32), keepCalls), kResultOk);
    EXPECT_EQ(Compile(CallChain(33), keepCalls), kResultILRejected);
    EXPECT_EQ(Detail(), "calls nested deeper than 32");
  }
}

// What a refusal of 1 or 13 says: the operand the failing routine could not
// take and the IL operation it belongs to, or the operation alone.
TEST_F(ILRefusals, RefusalsNameTheOperationAndTheOperand) {
  struct Case {
    const char* name;
    std::vector<uint32_t> body;
    int code;
    const char* detail;
  };
  const Case cases[] = {
      // Select 6 reads nothing.
      {"SourceSelectSix",
       {Op(IL_OP_MOV), R(1), kV0 | kMod, 0x6210u},
       kResultUnsupportedOperand,
       "source select 6 in channel w of IL operation MOV"},
      // Register-relative addressing of a file that has no indexed form.
      {"RelativeTemporary",
       {Op(IL_OP_MOV), R(1), R(2) | iltest::kRel2, R(3) | kMod, 0u},
       kResultUnsupportedOperand,
       "IL operation MOV"},
      // Broken structures while the stream is read.
      {"EndifWithoutIf", {Op(IL_OP_ENDIF)}, kResultInternal, "IL operation ENDIF"},
      {"ElseWithoutIf", {Op(IL_OP_ELSE)}, kResultInternal, "IL operation ELSE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> il = Cat({kDeclareV0, c.body, {Op(IL_OP_MOV), R(0), kV0}, kExport,
                                    {Op(IL_OP_ENDMAIN), Op(IL_OP_END)}});
    EXPECT_EQ(Compile(il, false), c.code);
    EXPECT_EQ(Detail(), c.detail);
  }
}

}  // namespace
