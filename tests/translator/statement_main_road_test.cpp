// Whole ES 1.00 shaders through the front-end interface with the default
// options, each function's code written out statement by statement from the
// lowering's shapes: a comparison in an if/else, a ?:, a counted for loop
// with i++, a user function with in, out and inout parameters, a discard.
// Every function also passes the back end's reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "il_opcodes.h"
#include "support/il_reader_check.h"
#include "support/il_token_match.h"
#include "support/translator_fixture.h"

namespace {

using vxtest::ExpectIL;
using vxtest::Named;
using vxtest::Pinned;

constexpr uint32_t kH = IL_REGTYPE_HALF_TEMP;
constexpr uint32_t kC = IL_REGTYPE_CONST_HALF;
constexpr uint32_t kFragColor = 4608;  // the colour output's shadow, the first global temporary
constexpr uint32_t kUniform = 0x8000;  // uniforms in the order the code first reads them

class TranslatorStatementMainRoad : public vxtest::TranslatorTest {};

// a > 0.5 is 0.5 - a compared below zero into 1.0 or 0.0, then tested
// against 0.0.
std::vector<ExpectIL> Comparison(const char* t) {
  return {ExpectIL(IL_OP_SUB).Dst(Named(kH, t), "x___").Src(Named(kC, "half"), "xxxx").Src(Pinned(kC, kUniform), "xxxx"),
          ExpectIL(IL_OP_CMP, IL_RELOP_LT)
              .Dst(Named(kH, t), "x___")
              .Src(Named(kH, t), "xxxx")
              .Src(Named(kH, t), "1111")
              .Src(Named(kH, t), "0000"),
          ExpectIL(IL_OP_IFC, IL_RELOP_NE).Src(Named(kH, t), "xxxx").Src(Named(kH, "zero"), "0000")};
}

TEST_F(TranslatorStatementMainRoad, FunctionsMatchTheirHandWrittenSequences) {
  struct Expected {
    const char* name;
    std::vector<ExpectIL> body;  // between FUNC and RET
  };
  struct Case {
    const char* name;
    const char* source;
    std::vector<Expected> functions;
  };
  std::vector<ExpectIL> ifElse = Comparison("t");
  ifElse.push_back(ExpectIL(IL_OP_MOV).Dst(Pinned(kH, kFragColor)).Src(Pinned(kC, kUniform + 1)));
  ifElse.push_back(ExpectIL(IL_OP_ELSE));
  ifElse.push_back(ExpectIL(IL_OP_MOV).Dst(Pinned(kH, kFragColor)).Src(Pinned(kC, kUniform + 2)));
  ifElse.push_back(ExpectIL(IL_OP_ENDIF));

  std::vector<ExpectIL> discard = Comparison("t");
  // The kill register is the first global temporary, the output's shadow
  // the next; -1.0 goes into the kill register's x.
  discard.push_back(ExpectIL(IL_OP_MOV).Dst(Pinned(kH, kFragColor), "x___").Src(Pinned(kH, kFragColor), "1111").Neg("xyzw"));
  discard.push_back(ExpectIL(IL_OP_ENDIF));
  discard.push_back(ExpectIL(IL_OP_MOV).Dst(Pinned(kH, kFragColor + 1)).Src(Pinned(kC, kUniform + 1)));

  const Case cases[] = {
      {"if/else", "precision mediump float; uniform float a; uniform vec4 p, q;"
                  "void main(){ if (a > 0.5) gl_FragColor = p; else gl_FragColor = q; }",
       {{"main(", ifElse}}},
      // Both branches move into one temporary, left for the assignment.
      {"?:", "precision mediump float; uniform bool b; uniform float a, c;"
             "void main(){ float v = b ? a : c; gl_FragColor = vec4(v); }",
       {{"main(",
         {ExpectIL(IL_OP_IFC, IL_RELOP_NE).Src(Pinned(kC, kUniform), "xxxx").Src(Named(kH, "zero"), "0000"),
          ExpectIL(IL_OP_MOV).Dst(Named(kH, "r"), "x___").Src(Pinned(kC, kUniform + 1), "xxxx"),
          ExpectIL(IL_OP_ELSE),
          ExpectIL(IL_OP_MOV).Dst(Named(kH, "r"), "x___").Src(Pinned(kC, kUniform + 2), "xxxx"),
          ExpectIL(IL_OP_ENDIF),
          ExpectIL(IL_OP_MOV).Dst(Named(kH, "v"), "x___").Src(Named(kH, "r"), "xxxx"),
          ExpectIL(IL_OP_MOV).Dst(Named(kH, "vec4")).Src(Named(kH, "v"), "xxxx"),
          ExpectIL(IL_OP_MOV).Dst(Pinned(kH, kFragColor)).Src(Named(kH, "vec4"))}}}},
      // loop on the control constant; the test i < 4 as (i - 4) < 0 under
      // ifc (gt); the body; i++ (the old value kept in a temporary, then
      // 1.0 added); else break endif endloop.
      {"for with i++", "precision mediump float; uniform vec4 p;"
                       "void main(){ vec4 s = vec4(0.0); for (int i = 0; i < 4; i++) { s += p; } gl_FragColor = s; }",
       {{"main(",
         {ExpectIL(IL_OP_MOV).Dst(Named(kH, "s")).Src(Named(kC, "zero4")),
          ExpectIL(IL_OP_MOV).Dst(Named(kH, "i"), "x___").Src(Named(kC, "zero1"), "xxxx"),
          ExpectIL(IL_OP_LOOP).Src(Pinned(IL_REGTYPE_CONST_INT, 0)),
          ExpectIL(IL_OP_SUB).Dst(Named(kH, "t"), "x___").Src(Named(kH, "i"), "xxxx").Src(Named(kC, "four"), "xxxx"),
          ExpectIL(IL_OP_CMP, IL_RELOP_LT)
              .Dst(Named(kH, "t"), "x___")
              .Src(Named(kH, "t"), "xxxx")
              .Src(Named(kH, "t"), "1111")
              .Src(Named(kH, "t"), "0000"),
          ExpectIL(IL_OP_IFC, IL_RELOP_GT).Src(Named(kH, "t"), "xxxx").Src(Named(kH, "zero"), "0000"),
          ExpectIL(IL_OP_ADD).Dst(Named(kH, "s")).Src(Named(kH, "s")).Src(Pinned(kC, kUniform)),
          ExpectIL(IL_OP_MOV).Dst(Named(kH, "old"), "x___").Src(Named(kH, "i"), "xxxx"),
          ExpectIL(IL_OP_ADD).Dst(Named(kH, "i"), "x___").Src(Named(kC, "one"), "xxxx").Src(Named(kH, "i"), "xxxx"),
          ExpectIL(IL_OP_ELSE), ExpectIL(IL_OP_BREAK), ExpectIL(IL_OP_ENDIF), ExpectIL(IL_OP_ENDLOOP),
          ExpectIL(IL_OP_MOV).Dst(Pinned(kH, kFragColor)).Src(Named(kH, "s"))}}}},
      // The callee reads x and z from their argument registers 0 and 2 and
      // writes y and z back into registers 0 and 1; the caller moves a and w
      // in, calls, and copies registers 0 and 1 into r and w.
      {"in, out and inout parameters",
       "precision mediump float; uniform float a;"
       "void f(in float x, out float y, inout vec2 z){ y = x; z = z + vec2(x); }"
       "void main(){ float r; vec2 w = vec2(a); f(a, r, w); gl_FragColor = vec4(r); }",
       {{"f(f1;f1;vf2;",
         {ExpectIL(IL_OP_MOV).Dst(Named(kH, "x")).Src(Pinned(kH, 0)),
          ExpectIL(IL_OP_MOV).Dst(Named(kH, "z")).Src(Pinned(kH, 2)),
          ExpectIL(IL_OP_MOV).Dst(Named(kH, "y"), "x___").Src(Named(kH, "x"), "xxxx"),
          ExpectIL(IL_OP_MOV).Dst(Named(kH, "vec2"), "xy__").Src(Named(kH, "x"), "xxxx"),
          ExpectIL(IL_OP_ADD).Dst(Named(kH, "sum"), "xy__").Src(Named(kH, "z"), "xyyy").Src(Named(kH, "vec2"), "xyyy"),
          ExpectIL(IL_OP_MOV).Dst(Named(kH, "z"), "xy__").Src(Named(kH, "sum"), "xyyy"),
          ExpectIL(IL_OP_MOV).Dst(Pinned(kH, 0)).Src(Named(kH, "y")),
          ExpectIL(IL_OP_MOV).Dst(Pinned(kH, 1)).Src(Named(kH, "z"))}},
        {"main(",
         {ExpectIL(IL_OP_MOV).Dst(Named(kH, "vec2"), "xy__").Src(Pinned(kC, kUniform), "xxxx"),
          ExpectIL(IL_OP_MOV).Dst(Named(kH, "w"), "xy__").Src(Named(kH, "vec2"), "xyyy"),
          ExpectIL(IL_OP_MOV).Dst(Pinned(kH, 0)).Src(Pinned(kC, kUniform), "xxxx"),
          ExpectIL(IL_OP_MOV).Dst(Pinned(kH, 2)).Src(Named(kH, "w"), "xyyy"),
          ExpectIL(IL_OP_CALL).Words({0}),
          ExpectIL(IL_OP_MOV).Dst(Named(kH, "r"), "x___").Src(Pinned(kH, 0)),
          ExpectIL(IL_OP_MOV).Dst(Named(kH, "w"), "xy__").Src(Pinned(kH, 1)),
          ExpectIL(IL_OP_MOV).Dst(Named(kH, "vec4")).Src(Named(kH, "r"), "xxxx"),
          ExpectIL(IL_OP_MOV).Dst(Pinned(kH, kFragColor)).Src(Named(kH, "vec4"))}}}},
      {"discard", "precision mediump float; uniform float a; uniform vec4 p;"
                  "void main(){ if (a > 0.5) discard; gl_FragColor = p; }",
       {{"main(", discard}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Compile(c.source), 1) << log;
    for (const Expected& f : c.functions) {
      SCOPED_TRACE(f.name);
      const KyvFunction* fn = Function(f.name);
      ASSERT_NE(fn, nullptr);
      ASSERT_GE(fn->code.size(), 3u);
      EXPECT_TRUE(vxtest::MatchIL(std::vector<uint32_t>(fn->code.begin() + 2, fn->code.end() - 1), f.body));
      EXPECT_EQ(vxtest::ReadTranslatedIL(fn->literalCode, fn->code), 0);
    }
  }
}

// The loop's control constant: an integer constant (65535, 0, 1, 0) in the
// literal definitions, the register `loop` reads.
TEST_F(TranslatorStatementMainRoad, LoopDefinesItsControlConstantAsAnInteger) {
  ASSERT_EQ(Compile("precision mediump float; uniform vec4 p;"
                    "void main(){ vec4 s = vec4(0.0); for (int i = 0; i < 4; i++) { s += p; } gl_FragColor = s; }"),
            1)
      << log;
  const KyvFunction* f = Function("main(");
  ASSERT_NE(f, nullptr);
  std::vector<vxtest::ILStatementView> defs;
  std::string error;
  ASSERT_TRUE(vxtest::DecodeILStatements(f->literalCode, defs, error)) << error;
  int integer = 0;
  for (const vxtest::ILStatementView& d : defs) {
    if (d.dst.type != IL_REGTYPE_CONST_INT) continue;
    ++integer;
    EXPECT_EQ(d.dst.number, 0u);
    EXPECT_EQ(d.trailing, (std::vector<uint32_t>{65535, 0, 1, 0}));
  }
  EXPECT_EQ(integer, 1);
  // The ifc on the test is the token 0x30034.
  bool seen = false;
  for (uint32_t t : f->code) seen = seen || t == 0x30034u;
  EXPECT_TRUE(seen);
}

}  // namespace
