// The translation driver and its set-up, declarations and subroutines, each
// on a small stream translated whole.
#include "driver_fixture.h"

namespace trt {
namespace {

// Translates short token streams with Run and checks the resulting CFG: instructions, operands,
// blocks, tables and result codes. The fixture aliases sort the tests into driver, set-up,
// declarations and subroutines. A test calls Run, compares its result with kCaseDone and only then
// reads cfg, while streams that must be refused are judged by their result code. Some tests assign
// `before` to change the CFG ahead of the translation, or `second` to supply another shader's
// stream, and both have to be set before Run.
constexpr uint32_t kVS = IL_SHADER_VERTEX;
constexpr uint32_t kPS = IL_SHADER_PIXEL;
constexpr uint32_t kF32 = 0, kI32 = 2, kF16 = 3;
// The source type sits in the low four bits and the destination type in the next four: Cvt(kI32,
// kF32) is 2 and Cvt(kF32, kF16) is 3 << 4 = 48.
constexpr uint32_t Cvt(uint32_t from, uint32_t to) { return from | to << 4; }

using TranslateDriverTest = DriverTest;

TEST_F(TranslateDriverTest, AddWritesTheMaskedChannels) {
  ASSERT_EQ(Run(kVS, {OpTok(IL_OP_ADD), R(0) | kMod, Modes(1, 1, 0, 0), R(1), C(2)}), kCaseDone);
  std::vector<IRInst*> body = Body();
  ASSERT_FALSE(body.empty());
  // Only the last instruction is examined, so the test does not depend on what may be placed ahead
  // of the add.
  IRInst* add = body.back();
  EXPECT_EQ(OpOf(add), Op::IrAddFloat);
  // The two encodings run opposite ways: a mode of 1 in the token means written, but so does a
  // mask byte of 0. Modes(1, 1, 0, 0) = 5 therefore has to arrive as 0x01010000.
  ExpectOperand(add, 0, Tmp(0, Mask(1, 1, 0, 0)), "add destination");
  ExpectOperand(add, 1, Tmp(1), "add source 1");
}

// The scaling the destination asks for writes the destination itself; the
// instruction writes the temporary it reads.
TEST_F(TranslateDriverTest, ShiftedDestinationIsWrittenByTheScaling) {
  ASSERT_EQ(Run(kVS, {OpTok(IL_OP_ADD), R(0) | kMod, Modes(1, 1, 1, 1) | Shift(1), R(1), R(2)}), kCaseDone);
  std::vector<IRInst*> body = Body();
  ASSERT_EQ(body.size(), 2u);
  // The translation picks the temporary's number, so it is read back from the first instruction.
  // Being negative, it cannot coincide with r0, r1 or r2 of the stream.
  const int32_t t = body[0]->operands[0].regNum;
  EXPECT_LT(t, 0);
  ExpectInsts(body, {{Op::IrAddFloat, Tmp(t, kAll), {Tmp(1), Tmp(2)}}, {Op::IrMulFloat, Tmp(0, kAll), {Tmp(t), Float(2.0f)}}},
              "shift");
}

TEST_F(TranslateDriverTest, ConversionsByTypePair) {
  struct Case {
    uint32_t control;
    Op op;
  } cases[] = {{Cvt(kI32, kF32), Op::IrInt2F}, {Cvt(kF16, kF32), Op::IrMovFloat}, {Cvt(kF32, kF16), Op::IrMovFloat}};
  // Type 2 to type 0 needs a real conversion instruction, while types 0 and 3 convert into each
  // other by a plain move in both directions.
  for (const Case& k : cases) {
    ASSERT_EQ(Run(kVS, {OpTok(IL_OP_CVT, k.control), R(0), R(1)}), kCaseDone);
    std::vector<IRInst*> body = Body();
    ASSERT_EQ(body.size(), 1u);
    EXPECT_EQ(OpOf(body[0]), k.op) << k.control;
  }
}

TEST_F(TranslateDriverTest, ConversionTypeOutsideTheTableFails) {
  // One half of the control is out of range at a time, source type 6 here and destination type 15
  // below, so each half is shown to be checked by itself.
  EXPECT_EQ(Run(kVS, {OpTok(IL_OP_CVT, Cvt(6, kF32)), R(0), R(1)}), kResultUnsupportedILOpcode);
  EXPECT_EQ(Run(kVS, {OpTok(IL_OP_CVT, Cvt(kF32, 15)), R(0), R(1)}), kResultUnsupportedILOpcode);
}

TEST_F(TranslateDriverTest, FloatToIntOnePerChannelThenOneMove) {
  ASSERT_EQ(Run(kVS, {OpTok(IL_OP_FTOI), R(3) | kMod, Modes(1, 0, 1, 0), R(1)}), kCaseDone);
  std::vector<IRInst*> body = Body();
  // Modes(1, 0, 1, 0) writes two channels, which makes two conversions and the closing move.
  ASSERT_EQ(body.size(), 3u);
  EXPECT_EQ(OpOf(body[0]), Op::IrF2Int);
  EXPECT_EQ(OpOf(body[1]), Op::IrF2Int);
  EXPECT_EQ(body[0]->operands[0].swizzle.Value(), Mask(1, 0, 0, 0));
  EXPECT_EQ(body[1]->operands[0].swizzle.Value(), Mask(0, 0, 1, 0));
  // Both conversions must fill the same temporary, one channel each, because the single move that
  // follows reads both channels from it.
  EXPECT_EQ(body[0]->operands[0].regNum, body[1]->operands[0].regNum);
  EXPECT_LT(body[0]->operands[0].regNum, 0);
  EXPECT_EQ(OpOf(body[2]), Op::IrMovFloat);
  ExpectOperand(body[2], 0, Tmp(3, Mask(1, 0, 1, 0)), "move");
  ExpectOperand(body[2], 1, Tmp(body[0]->operands[0].regNum), "move source");
}

TEST_F(TranslateDriverTest, IEEEControlBitKeepsPlainMultiplyOnZentho) {
  // Control value 1 lands in bit 16 of the opcode token and must not change the opcode that is
  // picked.
  ASSERT_EQ(Run(kVS, {OpTok(IL_OP_MUL, 1), R(0), R(1), R(2)}), kCaseDone);
  std::vector<IRInst*> body = Body();
  ASSERT_EQ(body.size(), 1u);
  EXPECT_EQ(OpOf(body[0]), Op::IrMulFloat);
}

TEST_F(TranslateDriverTest, StatementsWithoutTranslationBuildNothing) {
  // PRECOMP has directive 0 and no handler.
  ASSERT_EQ(Run(kVS, {OpTok(IL_OP_PRECOMP), 7}), kCaseDone);
  // Success together with an empty body shows that the statement was passed over rather than
  // refused.
  EXPECT_TRUE(Body().empty());
}

TEST_F(TranslateDriverTest, EmitOutsideAMergedFirstStreamFails) {
  // Nothing sets CFG flag 0x20000 here; FirstStreamOfAMergedPairEndsAtItsEmit sets it, and there
  // the same statement is accepted.
  EXPECT_EQ(Run(kVS, {OpTok(IL_OP_EMIT)}), kResultUnsupportedILOpcode);
}

TEST_F(TranslateDriverTest, AppendToBreakBlockChangesNothingAndToNoBlockFails) {
  ASSERT_EQ(Run(kVS, {}), kCaseDone);
  // The failure arrives as a longjmp through c->jumpBuffer, so a landing point has to be set in
  // this frame, which is still live, before the append to no block. The second return checks the
  // code and ends the test; reaching ADD_FAILURE means that no jump took place.
  if (setjmp(*c->jumpBuffer) != 0) {
    EXPECT_EQ(c->resultCode, kResultInternal);
    return;
  }
  auto* brk = new (c->MakeAp(Compiler::kIRArena)) BreakBlock(c);
  IRInst* mov = new (c->MakeAp(Compiler::kIRArena)) IRInst(Op::IrMovFloat, c);
  // The break block takes nothing in, so mov stays unlinked and can serve again for the second
  // append.
  cfg->BUAndDAppendValidate(mov, brk);
  EXPECT_TRUE(BlockInsts(brk).empty());
  cfg->BUAndDAppendValidate(mov, nullptr);
  ADD_FAILURE() << "an append to no block went through";
}

using TranslateSetupTest = DriverTest;

TEST_F(TranslateSetupTest, EmptyStreamGivesOneBlockTiedToTheExit) {
  ASSERT_EQ(Run(kVS, {}), kCaseDone);
  std::vector<Block*> blocks = Blocks();
  // The three are the entry block, one body block and the exit block, which is why blocks[1] is
  // taken as the body.
  ASSERT_EQ(blocks.size(), 3u);
  Block* first = blocks[1];
  ASSERT_EQ(first->successors->Count(), 1u);
  EXPECT_EQ((*first->successors)[0], cfg->exitBlock);
  EXPECT_EQ((*cfg->entryBlock->successors)[0], first);
  EXPECT_NE(cfg->flags & kCfgILTranslated, 0u);
  // Flag 56 is off on Zentho.
  EXPECT_EQ(cfg->breakBlocks, nullptr);
  EXPECT_EQ(cfg->continueBlocks, nullptr);
  EXPECT_NE(cfg->returnBlocks, nullptr);
}

TEST_F(TranslateSetupTest, HullShaderCompletesItsPendingLdsSize) {
  // The hull input set-up is not built; the pending instruction is placed
  // by hand before the translation runs.
  IRInst* pending = nullptr;
  // The stream is still versioned as a vertex shader; shaderKind 4, set here on the CFG, is what
  // selects the hull path. The hook runs inside Run, so `pending` is null until then.
  before = [&](CFG* g) {
    g->shaderKind = 4;
    pending = new (c->MakeAp(Compiler::kIRArena)) IRInst(Op::IrMovFloat, c);
    g->pendingLdsSizeInst = pending;
    g->patchConstOutputCount = 3;
  };
  const int r = Run(kVS, {});
  ASSERT_EQ(r, kCaseDone);
  std::vector<IRInst*> exit = BlockInsts(cfg->exitBlock);
  ASSERT_FALSE(exit.empty());
  EXPECT_EQ(OpOf(exit.back()), Op::IrFence);
  // Looking at the last instruction alone would miss an extra fence earlier in the block, so the
  // whole block is counted.
  int fences = 0;
  for (IRInst* i : exit) fences += OpOf(i) == Op::IrFence;
  EXPECT_EQ(fences, 1);
  // With patchConstOutputCount at 3 the completed size is 48, which is 3 * 16.
  ExpectOperand(pending, 1, Ints(48), "LDS size");
}

TEST_F(TranslateSetupTest, FirstStreamOfAMergedPairEndsAtItsEmit) {
  before = [](CFG* g) { g->flags |= 0x20000u; };
  ASSERT_EQ(Run(kVS, {OpTok(IL_OP_MOV), R(0), R(1), OpTok(IL_OP_EMIT), OpTok(IL_OP_MOV), R(2), R(3)}), kCaseDone);
  std::vector<IRInst*> body = Body();
  // MOV r2, r3 stands after the EMIT and must not be translated, so one instruction reading r1 is
  // all that may remain.
  ASSERT_EQ(body.size(), 1u);
  ExpectOperand(body[0], 1, Tmp(1), "the move before the EMIT");
}

// The first shader's outputs pass through a scratch buffer when the CFG
// asks for it: the export becomes a store at its slot, and the merge table
// holds one load per slot.
TEST_F(TranslateSetupTest, MergePointThroughScratch) {
  // This stream is spelled out with its language, version and END tokens, whereas Run is handed
  // bare statements.
  second = {kLangGL, Version(kVS), OpTok(IL_OP_MOV), R(5), R(6), OpTok(IL_OP_END)};
  before = [](CFG* g) { g->flags |= 0x20000000u; };
  const int r = Run(kVS, {OpTok(IL_OP_DCLVOUT, 5), Reg(IL_REGTYPE_VOUTPUT, 33), OpTok(IL_OP_MOV),
                          Reg(IL_REGTYPE_VOUTPUT, 33), R(1)});
  ASSERT_EQ(r, kCaseDone);
  // All 32 slots must be filled although the first shader writes a single output, and slot k has
  // to load element k.
  for (int k = 0; k < 32; ++k) {
    ASSERT_NE(cfg->mergeTable[k], nullptr) << k;
    EXPECT_EQ(OpOf(cfg->mergeTable[k]), Op::IrScratchLoad) << k;
    ExpectOperand(cfg->mergeTable[k], 2, Ints(k), "element");
  }
  ASSERT_NE(cfg->scratchBufferSizes, nullptr);
  EXPECT_EQ((*cfg->scratchBufferSizes)[0], 32);
  // The export of o33 (used by the move that writes it) became a store of
  // its register at element 1 of buffer 0.
  std::vector<IRInst*> stores;
  for (IRInst* i : BlockInsts(cfg->exitBlock)) {
    if (OpOf(i) == Op::IrScratchStore) stores.push_back(i);
    // An instruction that has lost kInstAlive can still be linked in the block, so only live ones
    // are held to the rule that no export remains.
    if ((i->flags & kInstAlive) != 0) {
      EXPECT_NE(i->opInfo->opKind, 18u) << "an export is left";
    }
  }
  ASSERT_EQ(stores.size(), 1u);
  ExpectOperand(stores[0], 0, Rg(OpTables::kRegSMB, 0, kAll), "buffer");
  ExpectOperand(stores[0], 1, Ints(1), "element");
  // Slot 5 is outside the table.
  EXPECT_EQ(Run(kVS, {OpTok(IL_OP_DCLVOUT, 5), Reg(IL_REGTYPE_VOUTPUT, 5), OpTok(IL_OP_MOV),
                      Reg(IL_REGTYPE_VOUTPUT, 5), R(1)}),
            kResultUnsupportedOperand);
}

using ILDeclarationTest = DriverTest;

TEST_F(ILDeclarationTest, DefaultsOfThreeChangeNothing) {
  // Fields x 1, y 2, z 0, w 3; then all four 3.
  const uint32_t first = 1 | 2 << 2 | 0 << 4 | 3 << 6;
  // The first control is 1 | 8 | 0 | 192 = 201. The second has 3 in every field and must leave
  // what the first one stored.
  ASSERT_EQ(Run(kVS, {OpTok(IL_OP_DCLDEF, first), R(0), OpTok(IL_OP_DCLDEF, 0xFF), R(0)}), kCaseDone);
  EXPECT_EQ(cfg->tempDefaults[0], 1u);
  EXPECT_EQ(cfg->tempDefaults[1], 2u);
  EXPECT_EQ(cfg->tempDefaults[2], 0u);
  // The w field was 3 in both declarations, and the entry reads 0 rather than 3 because that code
  // is not stored.
  EXPECT_EQ(cfg->tempDefaults[3], 0u);
}

TEST_F(ILDeclarationTest, LiteralRedefinition) {
  const std::vector<uint32_t> def = {OpTok(IL_OP_DEF), C(4), Bits(1), Bits(2), Bits(3), Bits(4)};
  std::vector<uint32_t> same = def;
  // Repeating a definition with identical bits is accepted.
  same.insert(same.end(), def.begin(), def.end());
  EXPECT_EQ(Run(kVS, same), kCaseDone);
  std::vector<uint32_t> other = def;
  // Only the third value differs, 5 instead of 3, so a comparison that stopped after the first
  // component would let this through.
  other.insert(other.end(), {OpTok(IL_OP_DEF), C(4), Bits(1), Bits(2), Bits(5), Bits(4)});
  EXPECT_EQ(Run(kVS, other), kResultUnsupportedOperand);
}

TEST_F(ILDeclarationTest, TextureStageLimit) {
  EXPECT_EQ(Run(kPS, {OpTok(IL_OP_DCLPT, 31 | 1u << 11)}), kCaseDone);
  // The table is read as rows of six 32-bit words, so stage 31 starts at word 186 and its last
  // word is 191. Stage 31 is the highest accepted; stage 32 is refused below.
  EXPECT_EQ(static_cast<uint32_t*>(cfg->resourceTable)[6 * 31 + 0], 1u);
  EXPECT_EQ(static_cast<uint32_t*>(cfg->resourceTable)[6 * 31 + 5], 3u);
  EXPECT_EQ(Run(kPS, {OpTok(IL_OP_DCLPT, 32)}), kResultIndexBeyondLimit);
}

TEST_F(ILDeclarationTest, BarePixelInputByUsageImportsAllChannels) {
  ASSERT_EQ(Run(kPS, {OpTok(IL_OP_DCLPIN, 5), Reg(IL_REGTYPE_INTERP, 2)}), kCaseDone);
  // The register table is keyed by IR register type, so the IL type has to be mapped before the
  // lookup.
  VRegInfo* r = cfg->vregTable->Find(cfg->IL2IR_RegType(static_cast<ILRegType>(IL_REGTYPE_INTERP)), 2, 0);
  ASSERT_NE(r, nullptr);
  // This check must come before the downcast to Interpolator below.
  ASSERT_TRUE(r->IsInterpolator());
  IRInst* load = static_cast<Interpolator*>(r)->loadInst;
  ASSERT_NE(load, nullptr);
  // The destination carries no modifier token, so all four channels must get the same default code
  // and the usage 5 from the control field.
  for (int ch = 0; ch < 4; ++ch) {
    EXPECT_EQ(load->GetComponentDefault(ch), 3) << ch;
    EXPECT_EQ(load->GetComponentUsage(ch), 5) << ch;
  }
  EXPECT_EQ(load->kindData[7] & 0xFFu, 1u);
}

// The fetch selector reaches the target's fetch as its write mask: a channel
// with selector 1 is not fetched.
TEST_F(ILDeclarationTest, VertexInputSelectors) {
  ASSERT_EQ(Run(kVS, {OpTok(IL_OP_MEMIMPORT), Reg(IL_REGTYPE_VERTEX, 0) | kMod, Modes(1, 0, 1, 0), R(1)}), kCaseDone);
  std::vector<IRInst*> body = Body();
  ASSERT_EQ(body.size(), 1u);
  EXPECT_EQ(OpOf(body[0]), Op::IrFetchVertex);
  EXPECT_EQ(body[0]->operands[0].swizzle.Value(), Mask(1, 0, 1, 0));

  ASSERT_EQ(Run(kVS, {OpTok(IL_OP_DCLV), Reg(IL_REGTYPE_VERTEX, 0)}), kCaseDone);
  EXPECT_TRUE(Body().empty());
  // A MEMIMPORT puts its fetch in the body, as above, but the fetch for a DCLV goes into the entry
  // block, so the search moves there. It must be the only one and cover all channels.
  std::vector<IRInst*> entry = BlockInsts(cfg->entryBlock);
  int fetches = 0;
  for (IRInst* i : entry) {
    if (OpOf(i) != Op::IrFetchVertex) continue;
    ++fetches;
    EXPECT_EQ(i->operands[0].swizzle.Value(), kAll);
  }
  EXPECT_EQ(fetches, 1);
}

// Usages 25-31 fit the field but not the usage table: they read as the
// table's value for every other usage, 6.
TEST_F(ILDeclarationTest, OutputUsageBeyondTheTable) {
  const uint32_t usage31 = 31 | 2u << 5;  // usage 31, index 2
  ASSERT_EQ(Run(kVS, {OpTok(IL_OP_DCLVOUT, usage31), Reg(IL_REGTYPE_VOUTPUT, 1)}), kCaseDone);
  VRegInfo* r = cfg->vregTable->Find(cfg->IL2IR_RegType(static_cast<ILRegType>(IL_REGTYPE_VOUTPUT)), 1, 0);
  ASSERT_NE(r, nullptr);
  IRInst* e = r->GetExportInst();
  ASSERT_NE(e, nullptr);
  for (int ch = 0; ch < 4; ++ch) {
    EXPECT_EQ(e->GetComponentUsage(ch), 6) << ch;
    // The index has a field of its own and survives as 2 even though the usage beside it is
    // replaced.
    EXPECT_EQ(e->GetComponentUsageIndex(ch), 2) << ch;
  }
}

TEST_F(ILDeclarationTest, SecondMemoryExportOrdersItsAddressAfterTheFirst) {
  const std::vector<uint32_t> exp = {OpTok(IL_OP_MEMEXPORT, 2 | 3u << 7), R(1), R(2)};  // stream 2, element 3
  std::vector<uint32_t> two = exp;
  two.insert(two.end(), exp.begin(), exp.end());
  ASSERT_EQ(Run(kVS, two), kCaseDone);
  std::vector<IRInst*> mads;
  for (IRInst* i : Body()) {
    if (OpOf(i) == Op::IrMulAddFloat) mads.push_back(i);
  }
  ASSERT_EQ(mads.size(), 2u);
  // The scan starts at operand 1 because operand 0 is the destination. Both multiply-adds write
  // the address register, so including it would make the answer true for each of them.
  auto readsAddr = [](IRInst* i) {
    for (int k = 1; k <= i->numInputs; ++k) {
      const IRInst::Operand* op = i->GetOperand(k);
      if (op != nullptr && op->regType == static_cast<uint32_t>(OpTables::kRegADDR)) return true;
    }
    return false;
  };
  // The dependency is carried by a read: the second address computation takes the address register
  // as an input, which keeps it behind the first, while the first has nothing to wait for.
  EXPECT_FALSE(readsAddr(mads[0]));
  EXPECT_TRUE(readsAddr(mads[1]));
  ExpectOperand(mads[0], 0, Rg(OpTables::kRegADDR, 0, kAll), "address");
  ExpectOperand(mads[0], 2, Floats(0.0f, 1.0f, 0.0f, 0.0f), "stride");
  // The driver's stream constants 19, 18, 17, 16 of stream 2.
  for (int ch = 0; ch < 4; ++ch) {
    const Konst k = ConstRead(mads[0], 3, ch);
    EXPECT_EQ(k.kind, kKonstNamed);
    // Each channel is a named constant with the stream number above bit 16: channel 0 is 19 +
    // 131072 = 131091 and channel 3 is 16 + 131072 = 131088.
    EXPECT_EQ(k.value, static_cast<uint32_t>(19 - ch) + 65536u * 2) << ch;
  }
  std::vector<IRInst*> body = Body();
  IRInst* value = body.back();
  EXPECT_EQ(OpOf(value), Op::IrMovFloat);
  // The memory register's number is the element from the control word, 3.
  ExpectOperand(value, 0, Rg(OpTables::kRegMEM, 3, kAll), "memory slot");
}

TEST_F(ILDeclarationTest, IndexedTempArraySizeFollowsTheOperand) {
  // x7[12] and cb2[5]: the size is the source's immediate token.
  ASSERT_EQ(Run(kVS, {OpTok(IL_OP_INDEXED_TEMP_ARRAY), Reg(IL_REGTYPE_ITEMP, 7) | kImm, 12,
                      OpTok(IL_OP_INDEXED_TEMP_ARRAY), Reg(IL_REGTYPE_BUFF, 2) | kImm, 5}),
            kCaseDone);
  // The operand's register type decides where the size goes: the ITEMP size is stored at index 7
  // of the scratch sizes, the BUFF size at index 2 of the constant buffer sizes.
  ASSERT_NE(cfg->scratchBufferSizes, nullptr);
  EXPECT_EQ((*cfg->scratchBufferSizes)[7], 12);
  ASSERT_NE(cfg->constBufSizes, nullptr);
  EXPECT_EQ((*cfg->constBufSizes)[2], 5u);
  struct Case {
    const char* name;
    std::vector<uint32_t> stream;
  } refused[] = {
      // Without the immediate the next token is the next statement's.
      {"no size token", {OpTok(IL_OP_INDEXED_TEMP_ARRAY), Reg(IL_REGTYPE_ITEMP, 7), OpTok(IL_OP_NOP)}},
      {"an extended number leaves no size token", {OpTok(IL_OP_INDEXED_TEMP_ARRAY), Reg(IL_REGTYPE_ITEMP, 0) | 1u << 31 | kImm, 1, 4}},
  };
  for (const Case& k : refused) EXPECT_EQ(Run(kVS, k.stream), kResultUnsupportedOperand) << k.name;
}

TEST_F(ILDeclarationTest, InlineConstantBufferIsReadInPlace) {
  ASSERT_EQ(Run(kVS, {OpTok(IL_OP_DCLCB) | 1u << 31, 2, Bits(1.5f), Bits(2.5f)}), kCaseDone);
  IRInst* icb = cfg->immedConstBufferInst;
  ASSERT_NE(icb, nullptr);
  EXPECT_EQ(OpOf(icb), Op::IrImmedConstBuffer);
  ExpectOperand(icb, 0, Rg(OpTables::kRegicb, -1, kAll), "buffer register");
  EXPECT_EQ(icb->block, cfg->entryBlock);
  // The data begins with the count word, 2, and the values follow, the same layout the stream has
  // after its opcode token.
  const uint32_t* data = ImmedConstBufferData(icb);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data[0], 2u);
  EXPECT_EQ(data[1], Bits(1.5f));
  EXPECT_EQ(data[2], Bits(2.5f));
}

using SubroutineTest = DriverTest;

// Takes the block predicate as a member function pointer and adds its bool result, so each
// matching block counts as 1.
int Count(const std::vector<Block*>& blocks, bool (Block::*is)() const) {
  int n = 0;
  for (Block* b : blocks) n += (b->*is)();
  return n;
}

TEST_F(SubroutineTest, CallBeforeFunctionAndTwoReturns) {
  const std::vector<uint32_t> s = {
      OpTok(IL_OP_CALL), 5, OpTok(IL_OP_ENDMAIN),  //
      OpTok(IL_OP_FUNC), 5, OpTok(IL_OP_RET), OpTok(IL_OP_RET),
  };
  ASSERT_EQ(Run(kVS, s, false), kCaseDone);
  ASSERT_NE(cfg->subroutineEntries, nullptr);
  // CALL names label 5 before FUNC defines it. A single entry shows that both statements resolved
  // to the same subroutine block rather than to one each.
  ASSERT_EQ(cfg->subroutineEntries->Count(), 1u);
  auto* e = static_cast<SubrEntryBlock*>((*cfg->subroutineEntries)[0]);
  EXPECT_EQ(e->callers->Count(), 1u);
  std::vector<Block*> blocks = Blocks();
  // The two RET statements must share one exit block.
  EXPECT_EQ(Count(blocks, &Block::IsSubrExit), 1);
  EXPECT_EQ(Count(blocks, &Block::IsCall), 1);
  EXPECT_NE(e->exitBlock, nullptr);
}

TEST_F(SubroutineTest, SecondBodyOfOneLabelFails) {
  const std::vector<uint32_t> s = {
      OpTok(IL_OP_ENDMAIN), OpTok(IL_OP_FUNC), 5, OpTok(IL_OP_RET),
      OpTok(IL_OP_FUNC), 5, OpTok(IL_OP_RET),
  };
  EXPECT_EQ(Run(kVS, s, false), kResultInternal);
  std::vector<uint32_t> two = s;
  // Index 5 is the label of the second FUNC (ENDMAIN, FUNC, 5, RET, FUNC, 5, RET). Changing it to
  // 6 leaves the rest of the stream alone, so the failure above is down to the repeated label.
  two[5] = 6;
  EXPECT_EQ(Run(kVS, two, false), kCaseDone);
  EXPECT_EQ(cfg->subroutineEntries->Count(), 2u);
}

TEST_F(SubroutineTest, ReturnInTheMainProgramKeepsTheCurrentBlock) {
  ASSERT_EQ(Run(kVS, {OpTok(IL_OP_RET), OpTok(IL_OP_MOV), R(0), R(1)}, false), kCaseDone);
  // The move follows the return in the same block, which the return tied to
  // the exit block.
  std::vector<IRInst*> body = Body();
  ASSERT_EQ(body.size(), 1u);
  Block* b = body[0]->block;
  // A count of 1 also shows that the end of the stream did not add a second edge to the exit
  // block.
  ASSERT_EQ(b->successors->Count(), 1u);
  EXPECT_EQ((*b->successors)[0], cfg->exitBlock);
}

}  // namespace
}  // namespace trt
