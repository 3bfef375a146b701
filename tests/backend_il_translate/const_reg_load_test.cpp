// Float-constant reads on a target without constant registers, and the
// explicit [0, 1] clamp of a target without a result clamp.
#include "backend/ir/konst.h"
#include "periphery_target.h"

using namespace trt;

namespace {

constexpr uint32_t kSA = OpTables::kRegSA;

// Convert translates a single MOV, switches to the periphery target in the middle of the run and
// converts the MOV's source there. The checks run inside that callback, while the translation is
// still in progress.
class ConstRegLoadTest : public PeripheryTest {
 protected:
  // The buffer's register type comes from the mapping in cfg that the translation uses, so this is
  // a method called from the checks and not a constant.
  uint32_t CB() { return static_cast<uint32_t>(cfg->IL2IR_RegType(static_cast<ILRegType>(IL_REGTYPE_BUFF))); }
  // MOV r0, <src>: converts source 0 on the periphery target; the options
  // given are switched on (in the compiler and the target) first, a negated
  // one off.
  int Convert(const std::vector<uint32_t>& src, std::function<void(std::vector<IRInst*>&, int32_t t, uint32_t tok)>
                                                    check,
              std::initializer_list<int> flags = {}, std::function<void(PeripheryTarget*)> setup = nullptr) {
    std::vector<uint32_t> stmt = {OpTok(IL_OP_MOV), R(0)};
    stmt.insert(stmt.end(), src.begin(), src.end());
    return Run(IL_SHADER_VERTEX, stmt, [&](ILInstIterator& it) {
      // The target is switched first because the options and the setup below both need it.
      PeripheryTarget* p = UsePeriphery();
      for (int f : flags) {
        // The sign carries the direction: -150 clears option 150 in the compiler, while 150 sets
        // it in the compiler and in the target.
        if (f < 0) {
          c->ResetOptFlag(-f);
          continue;
        }
        c->SetOptFlag(f);
        p->SetOptFlag(f);
      }
      // Setup runs after the options and before the conversion, so the registers, constant
      // definitions or buffer number it changes are what the conversion sees.
      if (setup) setup(p);
      IL_Src* s = Src(it, 0);
      // In relative mode 1 the address register has a token of its own directly after the source
      // token, and the conversion gets a pointer to that word. A direct read has no such word and
      // passes null.
      const bool rel = ilfmt::RelMode(s->token) == 1;
      VRegInfo* t = cfg->ConvertConstRegToCBLoad(&list, s, rel ? reinterpret_cast<IL_Rel_Addr*>(&s->token + 1) : nullptr);
      std::vector<IRInst*> got = Insts(list);
      // The token is read again after the conversion, which rewrites it to name the loaded
      // temporary. The refusal cases pass no check, as the conversion never returns for them.
      if (check) check(got, t->GetEffectiveName(), s->token);
    });
  }
};

// The index is computed in one integer temporary: move the a0 channel, round it to an integer, add
// the constant number, load. For c[a0.y + 3] with a0.y = 2.7 the floor gives 2 and the load reads
// constant 5.
TEST_F(ConstRegLoadTest, AddressRegisterRelativeRead) {
  struct Case {
    const char* name;
    uint32_t number, component;
    // Copied into the address register's addressRounding before the conversion: 0 selects the
    // floor conversion, 1 the other one.
    uint8_t rounding;
    uint32_t swizzle;
    Op convert;
  } cases[] = {
      {"c[a0.x]", 0, 0, 0, kXXXX, Op::IrF2IntFloor},
      {"c[a0.x], rounding byte set", 0, 0, 1, kXXXX, Op::IrF2IntRpi},
      {"c[a0.y + 3]", 3, 1, 0, kYYYY, Op::IrF2IntFloor},
  };
  for (const Case& k : cases) {
    ASSERT_EQ(Convert({C(k.number) | kRel1, A0(k.component)},
                      [&](std::vector<IRInst*>& got, int32_t t, uint32_t) {
                        // The shortest sequence is move, convert and load, so three instructions
                        // must exist before the first is indexed.
                        ASSERT_GE(got.size(), 3u);
                        // The index temporary's number is taken from the first instruction, and
                        // the expectations below then require the same temporary in every later
                        // step.
                        const int32_t i = got[0]->operands[0].regNum;
                        std::vector<Want> want = {
                            {Op::IrMovFloat, Tmp(i, kAll), {Rg(kSA, 0, k.swizzle)}},
                            {k.convert, Tmp(i, kAll), {Tmp(i, kXXXX)}},
                        };
                        // Constant number 0 needs no addition, so none may be emitted. Otherwise
                        // the number is added after the rounding, as an integer.
                        if (k.number != 0) {
                          want.push_back({Op::IrAddInt, Tmp(i, kAll), {Tmp(i, kXXXX), Ints(static_cast<int32_t>(k.number))}});
                        }
                        // Never clamped, whatever the options.
                        want.push_back({Op::IrCbLoad, Tmp(t, kAll), {Rg(CB(), 1, kIdent), Tmp(i, kXXXX)}});
                        ExpectInsts(got, want, k.name);
                      },
                      {150}, [&](PeripheryTarget*) {
                        // The rounding belongs to the address register and not to the operand, so
                        // it is set on the register's entry in the table.
                        cfg->vregTable->FindOrCreate(OpTables::kRegSA, 0, 0)->addressRounding = k.rounding;
                      }),
              kCaseDone)
        << k.name;
  }
}

// A constant the shader defines itself is not loaded from the buffer. It is not clamped either: c5
// lies in the low range and option 150 is on, yet 2.0 and 4.0 come through unchanged.
TEST_F(ConstRegLoadTest, DirectReadsLoadOrTakeTheDefinedValues) {
  const uint32_t one = Bits(1.0f), two = Bits(2.0f), four = Bits(4.0f);
  Opd seven = Float(0.0f);
  // The bit pattern 7 in a float operand, not the value 7.0f. An integer definition is moved as
  // raw bits, without conversion.
  seven.values = {7, 7, 7, 7};
  // c5 defined by the shader: four single-channel moves of its values, all
  // read as float bits (channel z holds an integer 7).
  ASSERT_EQ(Convert({C(5)},
                    [&](std::vector<IRInst*>& got, int32_t t, uint32_t) {
                      ExpectInsts(got,
                                  {
                                      {Op::IrMovFloat, Tmp(t, Mask(1, 0, 0, 0)), {Float(1.0f)}},
                                      {Op::IrMovFloat, Tmp(t, Mask(0, 1, 0, 0)), {Float(2.0f)}},
                                      {Op::IrMovFloat, Tmp(t, Mask(0, 0, 1, 0)), {seven}},
                                      {Op::IrMovFloat, Tmp(t, Mask(0, 0, 0, 1)), {Float(4.0f)}},
                                  },
                                  "c5 after def");
                    },
                    {150},
                    [&](PeripheryTarget*) {
                      cfg->vregTable->FindOrCreate(OpTables::kRegC, 5, 0);
                      // The values hang on the instruction that defines c5, one per channel, and
                      // the conversion finds them there.
                      IRInst* def = cfg->vregTable->FindOrCreateInstForConst(OpTables::kRegC, 5);
                      SetKonst(def, 0, Konst{kKonstFloat, one});
                      SetKonst(def, 1, Konst{kKonstFloat, two});
                      SetKonst(def, 2, Konst{kKonstInt, 7});
                      SetKonst(def, 3, Konst{kKonstFloat, four});
                    }),
            kCaseDone);

  // Loaded: the low constants 0-7 are clamped to [-1, 1], channel by
  // channel, with option 150 on and the constant cache (85) off.
  struct Case {
    uint32_t number;
    std::initializer_list<int> flags;
    // Constant 7 is the last one clamped and 9 lies beyond the range. The last two rows take away
    // one condition each for c2, by clearing option 150 or by setting 85.
    bool clamped;
  } cases[] = {{2, {150}, true}, {7, {150}, true}, {9, {150}, false}, {2, {-150}, false}, {2, {150, 85}, false}};
  for (const Case& k : cases) {
    ASSERT_EQ(Convert({C(k.number)},
                      [&](std::vector<IRInst*>& got, int32_t t, uint32_t tok) {
                        std::vector<Want> want = {
                            {Op::IrCbLoad, Tmp(t, kAll), {Rg(CB(), 1, kIdent), Ints(static_cast<int32_t>(k.number))}}};
                        if (k.clamped) {
                          // Both steps work in place on the loaded temporary: 3.0 becomes 1.0 in
                          // the minimum and stays there, while -5.0 passes the minimum and becomes
                          // -1.0 in the maximum.
                          want.push_back({Op::IrMinFloat, Tmp(t, kAll), {Tmp(t, kIdent), Float(1.0f)}});
                          want.push_back({Op::IrMaxFloat, Tmp(t, kAll), {Tmp(t, kIdent), Float(-1.0f)}});
                        }
                        ExpectInsts(got, want, "c" + std::to_string(k.number));
                        // The source now names the first temporary.
                        EXPECT_EQ(t, -1);
                        // Temporaries are numbered downwards from -1, and the token keeps the
                        // number in 16 bits, so -1 appears as 0xFFFF.
                        EXPECT_EQ(tok, Reg(IL_REGTYPE_TEMP, 0xFFFF));
                      },
                      k.flags),
              kCaseDone)
        << k.number;
  }
}

TEST_F(ConstRegLoadTest, Refusals) {
  struct Case {
    const char* name;
    std::vector<uint32_t> src;
    // Set for each case. The component cases use buffer 1, which is in range, so their refusal can
    // come only from the component: a0 has channels 0 to 3. The bound is 4, which makes 3 the
    // highest buffer accepted.
    int buffer;
  } cases[] = {
      {"component 4", {C(0) | kRel1, A0(4)}, 1},
      {"component 5", {C(0) | kRel1, A0(5)}, 1},
      // The buffer must lie in 0 .. bound - 1.
      {"buffer -1", {C(0)}, -1},
      {"buffer at the bound", {C(0)}, 4},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(Convert(k.src, nullptr, {}, [&](PeripheryTarget* p) { p->constBuffer = k.buffer; }), kResultInternal)
        << k.name;
  }
}

TEST_F(ConstRegLoadTest, ExplicitClamp) {
  // The NOP only provides a running translation, since the clamp is requested directly for
  // temporary -3.
  ASSERT_EQ(Run(IL_SHADER_VERTEX, {OpTok(IL_OP_NOP)}, [&](ILInstIterator&) {
              IRInst* last = cfg->DoClamp01Expansion(-3, &list);
              std::vector<IRInst*> got = Insts(list);
              ExpectInsts(got,
                          {{Op::IrMaxFloat, Tmp(-3, kAll), {Tmp(-3, kIdent), Float(0.0f)}},
                           {Op::IrMinFloat, Tmp(-3, kAll), {Tmp(-3, kIdent), Float(1.0f)}}},
                          "clamp of -3");
              // The returned instruction is the last of the pair, the one that leaves the finished
              // value: 1.7 passes the maximum with 0.0 and becomes 1.0 here.
              EXPECT_EQ(last, got[1]);
              // Named by number only: bound when the list is placed.
              EXPECT_EQ(got[0]->operands[0].reg, nullptr);
            }),
            kCaseDone);
  // A saturated float or integer result on a target without a result
  // clamp: the same pair, no result-clamp flag.
  for (uint32_t op : {IL_OP_ADD, IL_OP_FTOI}) {
    // kMod announces the modifier word that follows the destination, and kSat in that word asks
    // for the clamp.
    std::vector<uint32_t> stmt = {OpTok(op), R(0) | kMod, Modes(1, 1, 1, 1) | kSat, R(1)};
    // ADD reads two sources and FTOI one, so the second source token is added for ADD only.
    if (op == IL_OP_ADD) stmt.push_back(R(2));
    ASSERT_EQ(Run(IL_SHADER_VERTEX, stmt, [&](ILInstIterator& it) {
                UsePeriphery();
                cfg->ExpandDstModifiers(&list, Opcode(it), Dst(it), nullptr, 0);
                std::vector<IRInst*> got = Insts(list);
                // Only the destination's modifiers are expanded here, so the list holds the clamp
                // pair and not the ADD or FTOI itself.
                ASSERT_EQ(got.size(), 2u) << op;
                EXPECT_EQ(OpOf(got[0]), Op::IrMaxFloat);
                EXPECT_EQ(OpOf(got[1]), Op::IrMinFloat);
                ExpectOperand(got[0], 2, Float(0.0f), "max");
                ExpectOperand(got[1], 2, Float(1.0f), "min");
                // The two instructions stand in for the flag, which this target could not carry
                // out.
                for (IRInst* i : got) EXPECT_FALSE(i->clamp) << op;
              }),
              kCaseDone)
        << op;
  }
}

}  // namespace
