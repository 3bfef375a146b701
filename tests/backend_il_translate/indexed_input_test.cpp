// Register-indexed inputs and the memory-like source files: the index
// computation, the load and the register the operand reads afterwards, the
// constant-buffer forms of a target that keeps constant buffers, and the
// refusals.
#include "backend/il/il_inst_fields.h"
#include "tests/backend_il_translate/translate_fixture.h"

namespace trt {
namespace {

// Each test expands one indexed source of a MOV and checks two results: the instructions added to
// list and the token the source is left with. Negative numbers in the expected temporaries stand
// for registers the expansion picks, with -1 the one the source finally depends on, so
// instructions are compared before a token is checked against Temp(-1). Memory-like files and
// constant buffers end in a load into a temporary, whereas register-indexed inputs only set up an
// index register that the source then reads. The remaining tests cover refused operands and an
// index taken from the enclosing loop, which also puts code in the loop's header.
constexpr uint32_t kR = OpTables::kRegR;
// Marks a buffer operand whose number continues in the next token. With register number 1 and a
// next token of 3 the buffer is (3 << 16) | 1 = 0x30001.
constexpr uint32_t kWiden = 1u << 31;
// The target property bit that keeps constant-buffer operands.
constexpr uint32_t kKeepConstBuffers = 0x8;

class IndexedInputTest : public TranslateTest {
 public:
  // Public because the test bodies are derived classes that write &IndexedInputTest::EmptyLoops,
  // and C++ does not let a protected member's address be taken through the base class name.
  stack<LoopHeader*>* EmptyLoops() { return Loops(); }

 protected:
  // MOV r0, src in a shader of this type; the source prepared.
  int Prepare(uint32_t shaderType, const std::vector<uint32_t>& srcTokens, uint32_t* token,
              stack<LoopHeader*>* (IndexedInputTest::*loops)() = nullptr) {
    std::vector<uint32_t> stmt = {OpTok(IL_OP_MOV), R(0)};
    stmt.insert(stmt.end(), srcTokens.begin(), srcTokens.end());
    return Run(shaderType, stmt, [&](ILInstIterator& it) {
      // The loop stack is asked for only here, inside the callback, which is why the caller passes
      // a member pointer and not a stack. Without one the expansion gets null, meaning no loop
      // stack at all, which differs from an empty stack.
      cfg->ExpandSrcModifiers(&list, Opcode(it), Src(it, 0), loops != nullptr ? (this->*loops)() : nullptr, nullptr);
      *token = Src(it, 0)->token;
    });
  }
  uint32_t ConstBufUsage() { return c->GetHw()->constBufUsage; }
};

// The load has to be the last entry of want, because ExpectLoads takes the last emitted
// instruction for it.
struct LoadCase {
  const char* name;
  std::vector<uint32_t> src;
  std::vector<Want> want;
  int32_t buffer;  // the load's buffer number
};

void ExpectLoads(const std::vector<IRInst*>& got, const LoadCase& k, uint32_t token) {
  // This comparison comes first: it ties -1 to the actual temporary, which the token check at the
  // end relies on.
  ExpectInsts(got, k.want, k.name);
  // Taking the last element of an empty vector is undefined, so an expansion that emitted nothing
  // stops here.
  ASSERT_FALSE(got.empty());
  // The load records its buffer number apart from its operands, so the number is compared
  // separately.
  EXPECT_EQ(LoadBufferNumber(got.back()), k.buffer);
  // The source reads the load's temporary, its addressing bits cleared.
  EXPECT_EQ(token & 0x0B7FFFFFu, Temp(-1));
}

TEST_F(IndexedInputTest, MemoryFileLoads) {
  // Both the x and xh arrays are read through this register file, numbered by the array: x0 uses
  // number 0 and xh3 number 3.
  constexpr uint32_t kSMB = OpTables::kRegSMB;
  // A literal index goes straight into the load, a lone register index is read in place, and a
  // register plus a literal needs an add first. For the global file the index is scaled by 4: g[5]
  // reads at 20, and g[r1.x + 1] becomes (r1.x << 2) + 4, with the literal scaled during
  // translation.
  const std::vector<LoadCase> cases = {
      {"x0[r1.y + 3]", {Reg(IL_REGTYPE_ITEMP, 0) | kRel2 | kImm, R(1) | kMod, Sel(1, 1, 1, 1), 3},
       {{OpTables::IrAddInt, Tmp(-2, Mask(0, 1, 0, 0)), {Rg(kR, 1, kYYYY), Ints(3)}},
        {OpTables::IrScratchLoad, Tmp(-1, kAll), {Rg(kSMB, 0), Tmp(-2, kYYYY)}}},
       0},
      {"x0[5]", {Reg(IL_REGTYPE_ITEMP, 0) | kImm, 5},
       {{OpTables::IrScratchLoad, Tmp(-1, kAll), {Rg(kSMB, 0), Ints(5)}}}, 0},
      // The global file is addressed in bytes.
      {"g[5]", {Reg(IL_REGTYPE_GLOBAL, 0) | kImm, 5},
       {{OpTables::IrScratchLoad, Tmp(-1, kAll), {Rg(OpTables::kRegG, 0), Ints(20)}}}, 0},
      {"g[r1.x + 1]", {Reg(IL_REGTYPE_GLOBAL, 0) | kRel2 | kImm, R(1) | kMod, Sel(0, 0, 0, 0), 1},
       {{OpTables::IrLshlInt, Tmp(-2, kAll), {Rg(kR, 1, kXXXX), Ints(2)}},
        {OpTables::IrAddInt, Tmp(-3, Mask(1, 0, 0, 0)), {Tmp(-2, kXXXX), Ints(4)}},
        {OpTables::IrScratchLoad, Tmp(-1, kAll), {Rg(OpTables::kRegG, 0), Tmp(-3, kXXXX)}}},
       0},
      {"p1[2]", {Reg(IL_REGTYPE_PERSIST, 1) | kImm, 2},
       {{OpTables::IrScratchLoad, Tmp(-1, kAll), {Rg(OpTables::kRegP, 1), Ints(2)}}}, 1},
      {"xh3[r2.w]", {Reg(IL_REGTYPE_HALF_ITEMP, 3) | kRel2, R(2) | kMod, Sel(3, 3, 3, 3)},
       {{OpTables::IrScratchLoad, Tmp(-1, kAll), {Rg(kSMB, 3), Rg(kR, 2, kWWWW)}}}, 3},
      // The immediate constant buffer takes the index first.
      {"icb[r1.x + 2]", {Reg(IL_REGTYPE_IMMED_CONST_BUFF, 0) | kRel2 | kImm, R(1) | kMod, Sel(0, 0, 0, 0), 2},
       {{OpTables::IrAddInt, Tmp(-2, Mask(1, 0, 0, 0)), {Rg(kR, 1, kXXXX), Ints(2)}},
        {OpTables::IrImmedConstLoad, Tmp(-1, kAll), {Tmp(-2, kXXXX), Rg(OpTables::kRegicb, -1)}}},
       0},
  };
  for (const LoadCase& k : cases) {
    SCOPED_TRACE(k.name);
    uint32_t token = 0;
    // Type 1 is a pixel shader, as in the input cases below.
    ASSERT_EQ(Prepare(1, k.src, &token), kCaseDone);
    ExpectLoads(Insts(list), k, token);
    EXPECT_EQ(ilfmt::RegType(token), static_cast<uint32_t>(IL_REGTYPE_TEMP));
  }
}

// No value is loaded here. The index goes through a temporary into the index register set, and the
// source is rewritten to name that set.
TEST_F(IndexedInputTest, RegisterIndexedInput) {
  struct Case {
    const char* name;
    uint32_t shaderType;
    std::vector<uint32_t> src;
    // A plain move when the index is a register alone, an add when a literal is added to it.
    Want copy;
    // The range flag the expansion must raise, which depends on the shader type: 0x8 for vertex
    // and 0x20 for pixel.
    uint32_t usage;
  };
  const std::vector<Case> cases = {
      {"v[r2.z], vertex", 0, {Reg(IL_REGTYPE_INPUT_2D, 0) | kRel2, R(2) | kMod, Sel(2, 2, 2, 2)},
       {OpTables::IrMovFloat, Tmp(-1, kAll), {Rg(kR, 2, kZZZZ)}}, 0x8},
      {"v[r2.z + 4], vertex", 0, {Reg(IL_REGTYPE_INPUT_2D, 0) | kRel2 | kImm, R(2) | kMod, Sel(2, 2, 2, 2), 4},
       {OpTables::IrAddInt, Tmp(-1, kAll), {Rg(kR, 2, kZZZZ), Ints(4)}}, 0x8},
      {"v[r2.x], pixel", 1, {Reg(IL_REGTYPE_INPUT_2D, 0) | kRel2, R(2) | kMod, Sel(0, 0, 0, 0)},
       {OpTables::IrMovFloat, Tmp(-1, kAll), {Rg(kR, 2, kXXXX)}}, 0x20},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    uint32_t token = 0;
    ASSERT_EQ(Prepare(k.shaderType, k.src, &token), kCaseDone);
    const std::vector<IRInst*> got = Insts(list);
    ExpectInsts(got, {k.copy, {OpTables::IrProjection, Rg(OpTables::kRegTBI, 1, kAll), {Tmp(-1, kXXXX)}}}, k.name);
    // Keeps the access to the second instruction in range, whatever the comparison above found.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(IsIndexLoad(got[1]));
    // The mask covers both shader types' flags, so raising the wrong one, or both, fails as well.
    EXPECT_EQ(cfg->rangeFlags & 0x28u, k.usage);
    EXPECT_EQ(token, Reg(IL_REGTYPE_INTERNAL_TBI, 1)) << "the source reads the index set";
  }
}

TEST_F(IndexedInputTest, ConstantBuffersOnATargetThatKeepsThem) {
  // Set once before the loop: the same target serves each Run below.
  target->featureBits |= kKeepConstBuffers;
  constexpr uint32_t kCB = OpTables::kRegcb;
  constexpr uint32_t kCF = OpTables::kRegCF_INDEX;
  constexpr uint32_t kAR = OpTables::kRegAR;
  struct Case {
    LoadCase load;
    uint32_t usage;  // the used-constant-buffer mask afterwards
  };
  // A buffer chosen by a register takes three steps: r0.x goes into the address register, that
  // sets the control-flow index, and the load names the index register in place of a buffer. The
  // buffer is then unknown during translation, so its usage mask stays 0 although the load reports
  // number 0.
  const std::vector<Case> cases = {
      {{"cb2[7]", {Reg(IL_REGTYPE_BUFF, 2) | kImm, 7}, {{OpTables::IrCbLoad, Tmp(-1, kAll), {Rg(kCB, 2), Ints(7)}}}, 2},
       1u << 2},
      // The mask has bits for buffers 0-31 only.
      {{"cb34[0]", {Reg(IL_REGTYPE_BUFF, 34) | kImm, 0}, {{OpTables::IrCbLoad, Tmp(-1, kAll), {Rg(kCB, 34), Ints(0)}}},
        34},
       0},
      {{"cb1[r3.y]", {Reg(IL_REGTYPE_BUFF, 1) | kRel2, R(3) | kMod, Sel(1, 1, 1, 1)},
        {{OpTables::IrCbLoad, Tmp(-1, kAll), {Rg(kCB, 1), Rg(kR, 3, kYYYY)}}}, 1},
       1u << 1},
      // The buffer chosen by a register: the control-flow index register,
      // numbered by the buffer dimension's immediate (none here).
      {{"cb[r0.x][4]",
        {Reg(IL_REGTYPE_BUFF, 0) | k2D | kRel2, R(0) | kMod, Sel(0, 0, 0, 0), Reg(IL_REGTYPE_BUFF, 0) | kImm, 4},
        {{OpTables::IrProjection, Rg(kAR, 0, kAll), {Rg(kR, 0, kXXXX)}},
         {OpTables::IrSetCFIndex, Rg(kCF, 1, kAll), {Rg(kAR, 0)}},
         {OpTables::IrCbLoad, Tmp(-1, kAll), {Rg(kCF, 0), Ints(4)}}},
        0},
       0},
      {{"cb[r0.x][r1.y]",
        {Reg(IL_REGTYPE_BUFF, 0) | k2D | kRel2, R(0) | kMod, Sel(0, 0, 0, 0), Reg(IL_REGTYPE_BUFF, 0) | kRel2, R(1) | kMod,
         Sel(1, 1, 1, 1)},
        {{OpTables::IrProjection, Rg(kAR, 0, kAll), {Rg(kR, 0, kXXXX)}},
         {OpTables::IrSetCFIndex, Rg(kCF, 1, kAll), {Rg(kAR, 0)}},
         {OpTables::IrCbLoad, Tmp(-1, kAll), {Rg(kCF, 1), Rg(kR, 1, kYYYY)}}},
        0},
       0},
      // A buffer number's high half in the operand's next token.
      {{"cb1[3] widened", {Reg(IL_REGTYPE_BUFF, 1) | kWiden | kImm, 3},
        {{OpTables::IrCbLoad, Tmp(-1, kAll), {Rg(kCB, 0x30001), Ints(3)}}}, 0x30001},
       0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.load.name);
    uint32_t token = 0;
    // Starts with all bits set, a value no case expects, so a callback that never gets to the read
    // below cannot pass by accident.
    uint32_t usage = 0xFFFFFFFFu;
    // The statement is built here and not through Prepare, because the usage mask has to be
    // cleared and read inside the same callback as the expansion.
    std::vector<uint32_t> stmt = {OpTok(IL_OP_MOV), R(0)};
    stmt.insert(stmt.end(), k.load.src.begin(), k.load.src.end());
    ASSERT_EQ(Run(1, stmt,
                  [&](ILInstIterator& it) {
                    c->GetHw()->constBufUsage = 0;
                    cfg->ExpandSrcModifiers(&list, Opcode(it), Src(it, 0), nullptr, nullptr);
                    token = Src(it, 0)->token;
                    usage = ConstBufUsage();
                  }),
              kCaseDone);
    ExpectLoads(Insts(list), k.load, token);
    const std::vector<IRInst*> got = Insts(list);
    // The three-instruction cases are those with a register-chosen buffer; their first
    // instruction, the move into the address register, must be marked as an index load.
    if (got.size() == 3) {
      EXPECT_TRUE(IsIndexLoad(got[0]));
    }
    // For the widened buffer the whole number 0x30001 counts, which lies outside the mask, so its
    // low half must not set bit 1.
    EXPECT_EQ(usage, k.usage);
  }
}

// The operand is the cb2[7] of the test above, which sets bit 2 there. Here the load must be the
// same and only the record is left out.
TEST_F(IndexedInputTest, MergedCompileRecordsNoBufferUsage) {
  target->featureBits |= kKeepConstBuffers;
  _SC_SRCSHADER second = {};
  // A second source shader in another slot is what makes the compile a merged one. The handle
  // holds just the address, so the object has to stay alive through the Run below.
  handle->srcShaders[kSlotGeometry] = &second;
  uint32_t usage = 0xFFFFFFFFu;
  ASSERT_EQ(Run(1, {OpTok(IL_OP_MOV), R(0), Reg(IL_REGTYPE_BUFF, 2) | kImm, 7},
                [&](ILInstIterator& it) {
                  c->GetHw()->constBufUsage = 0;
                  cfg->ExpandSrcModifiers(&list, Opcode(it), Src(it, 0), nullptr, nullptr);
                  usage = ConstBufUsage();
                }),
            kCaseDone);
  ExpectInsts(Insts(list), {{OpTables::IrCbLoad, Tmp(-1, kAll), {Rg(OpTables::kRegcb, 2), Ints(7)}}}, "merged");
  EXPECT_EQ(usage, 0u);
}

// A missing loop or an index select that is no channel gives kResultInternal; a form that the
// target or the token layout cannot supply gives kResultUnsupportedOperand.
TEST_F(IndexedInputTest, RefusedForms) {
  struct Case {
    const char* name;
    std::vector<uint32_t> src;
    bool keepConstBuffers;
    stack<LoopHeader*>* (IndexedInputTest::*loops)();
    int code;
  };
  // Selects 0 to 3 are the channels x to w, while 4 and 5 stand for the constants 0 and 1 seen in
  // the row names, which cannot serve as an index.
  const std::vector<Case> cases = {
      // The loop-indexed element needs an open loop.
      {"x0[aL], no loop stack", {Reg(IL_REGTYPE_ITEMP, 0) | kRel1, AL()}, false, nullptr, kResultInternal},
      {"x0[aL], empty loop stack", {Reg(IL_REGTYPE_ITEMP, 0) | kRel1, AL()}, false, &IndexedInputTest::EmptyLoops,
       kResultInternal},
      // The index register's select names a channel.
      {"x0[r1.0]", {Reg(IL_REGTYPE_ITEMP, 0) | kRel2, R(1) | kMod, Sel(4, 4, 4, 4)}, false, nullptr, kResultInternal},
      {"cb[r1.1][0]", {Reg(IL_REGTYPE_BUFF, 0) | k2D | kRel2, R(1) | kMod, Sel(5, 5, 5, 5), Reg(IL_REGTYPE_BUFF, 0)},
       true, nullptr, kResultInternal},
      // This target has no buffer of the object's own data.
      {"this[3]", {Reg(IL_REGTYPE_THIS, 0) | kImm, 3}, false, nullptr, kResultUnsupportedOperand},
      // The widening token would be the modifier, or no token of the operand.
      {"cb1[3] widened with a modifier", {Reg(IL_REGTYPE_BUFF, 1) | kWiden | kMod | kImm, kXYZW, 3}, true, nullptr,
       kResultUnsupportedOperand},
      {"cb1 widened without a next token", {Reg(IL_REGTYPE_BUFF, 1) | kWiden}, true, nullptr,
       kResultUnsupportedOperand},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The bit is set or cleared for each row, since the target keeps its state from one row to the
    // next.
    if (k.keepConstBuffers) {
      target->featureBits |= kKeepConstBuffers;
    } else {
      target->featureBits &= ~kKeepConstBuffers;
    }
    uint32_t token = 0;
    // Only the result code is compared; after a refusal neither the token nor the list is looked
    // at.
    EXPECT_EQ(Prepare(1, k.src, &token, k.loops), k.code);
  }
}

TEST_F(IndexedInputTest, LoopIndexedElementReadsTheLoopSet) {
  // x2[aL + 1] inside a loop: the loop index into a TRI set in the loop's
  // header, then the load through that set.
  LoopHeader* loop = nullptr;
  uint32_t token = 0;
  ASSERT_EQ(PrepareInLoop(1, {Reg(IL_REGTYPE_ITEMP, 2) | kRel1 | kImm, AL(), 1}, &loop, &token), kCaseDone);
  // The loop index is read in the header, not next to the operand, so list must hold nothing but
  // the load.
  ExpectInsts(BlockInsts(loop),
              {{OpTables::IrLoopIndex, Rg(OpTables::kRegTRI, 1, kAll), {Rg(OpTables::kRegLOOP, 0)}}}, "header");
  ExpectInsts(Insts(list),
              {{OpTables::IrScratchLoad, Tmp(-1, kAll), {Rg(OpTables::kRegSMB, 2), Rg(OpTables::kRegTRI, 1)}}},
              "load");
  // The loop itself is marked as well, and the range flag checked next, 0x40, is a different one
  // from those of register-indexed inputs.
  EXPECT_EQ(loop->usesLoopIndex, 1);
  EXPECT_EQ(cfg->rangeFlags & 0x40u, 0x40u);
  // The source ends up on the loaded temporary, as for the other memory files; only the load
  // refers to the loop's index set.
  EXPECT_EQ(token, Temp(-1));
}

}  // namespace
}  // namespace trt
