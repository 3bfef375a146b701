// The symbol visitor: storage classes, provisional ids and the function lists
// of the first reference, shared globals, shadowed outputs, gl_VertexID and
// the limits of the numbering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "il_opcodes.h"
#include "support/il_reader_check.h"
#include "support/il_token_match.h"
#include "support/translator_fixture.h"

namespace {

using vxtest::ExpectIL;
using vxtest::MatchIL;
using vxtest::Pinned;

// Walks the function's symbol map by value and returns the first Symbol whose name matches, or
// null when none does. The map holds whatever the function has referenced, so shared globals and
// the shadows of outputs are found here as well as locals.
const Symbol* ByName(const KyvFunction& f, const std::string& name) {
  for (const auto& entry : f.localSymbols) {
    if (entry.second->GetName() == name) return entry.second;
  }
  return nullptr;
}

class TranslatorVisitorSymbols : public vxtest::TranslatorTest {
 protected:
  // Looks main up anew on each call. When it is missing, the failure is recorded and an empty
  // function comes back, so callers can chain member accesses without a null check.
  const KyvFunction& Main() {
    const KyvFunction* f = Function("main(");
    // Static because a reference to it is returned and has to outlive the call.
    static const KyvFunction empty;
    EXPECT_NE(f, nullptr);
    return f != nullptr ? *f : empty;
  }
  // A missing name records a failure that prints the name and then yields kNoId, so the comparison
  // in the caller runs without dereferencing null.
  uint32_t IdOf(const KyvFunction& f, const char* name) {
    const Symbol* s = ByName(f, name);
    EXPECT_NE(s, nullptr) << name;
    return s != nullptr ? s->GetILID() : kNoId;
  }
};

// The self-assignments make the visitor meet a, m and b in that order. The counter starts at 8192
// and moves by the registers each one takes: a fills 8192, the mat3 fills 8193 to 8195, one per
// column, and b gets 8196.
TEST_F(TranslatorVisitorSymbols, LocalsAreNumberedByTheirRegisters) {
  ASSERT_EQ(Compile("precision mediump float; void main(){ vec4 a; mat3 m; float b; a = a; m = m; b = b; }"), 1)
      << log;
  EXPECT_EQ(IdOf(Main(), "a"), 8192u);
  EXPECT_EQ(IdOf(Main(), "m"), 8193u);
  EXPECT_EQ(IdOf(Main(), "b"), 8196u);  // m takes three registers
  const Symbol* m = ByName(Main(), "m");
  // An ASSERT, since the lines after it dereference m.
  ASSERT_NE(m, nullptr);
  // Besides its id, the matrix holds an ITemp entry: a number other than -1, a start register
  // equal to its own id, and the three registers it covers.
  EXPECT_NE(m->GetITempILID(), -1);
  EXPECT_EQ(m->GetITempStartReg(), 8193u);
  EXPECT_EQ(m->GetITempSize(), 3u);
  // Each local referenced twice is one Symbol.
  EXPECT_EQ(Main().localSymbols.size(), 3u);
}

// s covers two registers, one for each vec4 member, yet b receives the same 8192. The id alone
// therefore does not tell the two apart; the ITemp id and the size of 2 are what mark s.
TEST_F(TranslatorVisitorSymbols, StructureLocalDoesNotMoveTheCounter) {
  ASSERT_EQ(Compile("precision mediump float; struct S { vec4 x; vec4 y; };"
                    "void main(){ S s; float b; s = s; b = b; }"),
            1)
      << log;
  EXPECT_EQ(IdOf(Main(), "s"), 8192u);
  EXPECT_EQ(IdOf(Main(), "b"), 8192u);
  const Symbol* s = ByName(Main(), "s");
  ASSERT_NE(s, nullptr);
  EXPECT_NE(s->GetITempILID(), -1);
  EXPECT_EQ(s->GetITempSize(), 2u);
}

// Local numbering starts again at 8192 in each function, while a global keeps one number for the
// whole shader. In f, x comes first and gets 8192; in main, y takes 8192 and x moves on to 8193.
TEST_F(TranslatorVisitorSymbols, LocalsArePerFunctionAndGlobalsShared) {
  ASSERT_EQ(Compile("precision mediump float; float g;"
                    "void f(){ float x; x = x; g = g; }"
                    "void main(){ float y; float x; y = y; x = x; g = g; }"),
            1)
      << log;
  const KyvFunction* f = Function("f(");
  ASSERT_NE(f, nullptr);
  // x is the first local of both functions but its own Symbol in each.
  EXPECT_EQ(IdOf(*f, "x"), 8192u);
  EXPECT_EQ(IdOf(Main(), "x"), 8193u);
  // Compares pointers: an equal name in two functions must not lead to a shared Symbol.
  EXPECT_NE(ByName(*f, "x"), ByName(Main(), "x"));
  // g: one Symbol in the global range, in both global lists.
  const Symbol* g = ByName(*f, "g");
  ASSERT_NE(g, nullptr);
  // 4608 is the first id of the global temporaries, a range below the locals, which begin at 8192.
  EXPECT_EQ(g->GetILID(), 4608u);
  // Looks for the very Symbol found through f, so a second Symbol that merely carries the name g
  // would not count.
  auto listed = [&](const KyvFunction& fn) {
    for (const Symbol* s : fn.globals) {
      if (s == g) return true;
    }
    return false;
  };
  EXPECT_TRUE(listed(*f));
  EXPECT_TRUE(listed(Main()));
}

// The source sets lowp as the default float precision, and the Symbol must still come out as
// EbpHigh. Reading the variable also sets the function's readsFragCoord flag.
TEST_F(TranslatorVisitorSymbols, FragCoordIsAlwaysHigh) {
  ASSERT_EQ(Compile("precision lowp float; void main(){ gl_FragColor = gl_FragCoord; }"), 1) << log;
  const Symbol* s = ByName(Main(), "gl_FragCoord");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetFreq(), SF_FRAGCOORD);
  EXPECT_EQ(s->GetType().precision, EbpHigh);
  EXPECT_EQ(Main().readsFragCoord, 1);
}

// main does not call f, so the function's code comes from its definition alone. The lookup name is
// the mangled one, with one f1; for each float parameter.
TEST_F(TranslatorVisitorSymbols, ParametersReceiveTheirArguments) {
  ASSERT_EQ(Compile("precision mediump float; void f(float x, out float y){ y = x; } void main(){}"), 1) << log;
  const KyvFunction* f = Function("f(f1;f1;");
  ASSERT_NE(f, nullptr);
  const Symbol* x = ByName(*f, "x");
  const Symbol* y = ByName(*f, "y");
  ASSERT_NE(x, nullptr);
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(x->GetILID(), 8192u);
  EXPECT_EQ(y->GetILID(), 8193u);
  // The out flag separates the two parameters: both get a local id in declaration order, but just
  // the one without the flag is filled on entry.
  EXPECT_TRUE(y->GetIsOutOrInOut());
  EXPECT_FALSE(x->GetIsOutOrInOut());
  // x is copied in from argument register 0; y is not copied in, and the
  // body's move follows.
  const std::vector<uint32_t> body(f->code.begin() + 2, f->code.end() - 1);
  std::vector<vxtest::ILStatementView> s;
  std::string error;
  ASSERT_TRUE(vxtest::DecodeILStatements(body, s, error)) << error;
  // Guards the indexing below. It asks for at least two statements, so the order of the first two
  // is fixed and their total is not.
  ASSERT_GE(s.size(), 2u) << vxtest::ILText(body);
  EXPECT_EQ(s[0].dst.number, 8192u);
  EXPECT_EQ(s[0].srcs[0].number, 0u);
  EXPECT_EQ(s[1].dst.number, 8193u);
  EXPECT_EQ(s[1].srcs[0].number, 8192u);
}

// Two Symbols stand for one variable. The outputs list holds the real one with SF_PCOLOR, while
// the function's map resolves the name to the shadow, a global temporary with the first global id,
// 4608.
TEST_F(TranslatorVisitorSymbols, FragColorIsWrittenThroughAGlobalTemporary) {
  ASSERT_EQ(Compile("precision mediump float; void main(){ gl_FragColor = vec4(0.5, 0.5, 0.5, 1.0); }"), 1) << log;
  ASSERT_EQ(Main().outputs.size(), 1u);
  EXPECT_EQ(Main().outputs[0]->GetFreq(), SF_PCOLOR);
  const Symbol* shadow = ByName(Main(), "gl_FragColor");
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(shadow->GetFreq(), SF_IMMEDIATE);
  EXPECT_EQ(shadow->GetILID(), 4608u);
  EXPECT_EQ(vxtest::ReadTranslatedIL(Main().literalCode, Main().code), 0);
}

// Hand-made symbol nodes, for the cases the front end rejects or that need
// types the source cannot name without extensions.
class TranslatorVisitorSymbolNodes : public vxtest::TranslatorEmitTest {
 protected:
  // The id, not the name, is what the function's map resolves a node by: two nodes with the same
  // id yield one Symbol, so tests pass a new id for each new variable. The size is the number of
  // components, and the two false arguments say neither matrix nor array.
  TIntermSymbol* Node(int id, const char* name, TBasicType basic, TQualifier q, int size = 1,
                      TPrecision p = EbpHigh) {
    TType t(basic, q, size, false, false, p);
    return new TIntermSymbol(id, TString(name), t);
  }
  // Translates the node; answers its Symbol and pops the Operand.
  Symbol* Visit(TIntermSymbol* node) {
    // Each visit has to push exactly one Operand, whatever the node. Measuring against the depth
    // before the call keeps the check valid when something is already on the stack, and the Pop
    // restores that depth.
    const size_t depth = tr().StackDepth();
    tr().TraverseSymbolNode(node);
    EXPECT_EQ(tr().StackDepth(), depth + 1);
    return tr().Pop().symbol;
  }
  // Copies the current options, replaces three fields and writes them back, so the other options
  // keep their values. It acts on the current translator; tests that also call Make do so first.
  void SetOptions(uint32_t selector, uint32_t vertexConstants, bool integerOperations) {
    TCompilerOptions o = tr().getCompilerOptions();
    o.optionWord53 = selector;
    o.optionWord14 = vertexConstants;
    o.integerOperations = integerOperations ? 1 : 0;
    tr().setCompilerOptions(o);
  }
};

// Uniforms and samplers count separately. The two samplers visited between u and v leave the
// uniform counter alone, so v follows u directly: 0x8000, then 0x8001.
TEST_F(TranslatorVisitorSymbolNodes, UniformAndSamplerCounters) {
  Symbol* u = Visit(Node(1, "u", EbtFloat, EvqUniform, 4));
  Symbol* s0 = Visit(Node(2, "s0", EbtSamplerExternalNV12, EvqUniform));
  Symbol* s1 = Visit(Node(3, "s1", EbtSampler2D, EvqUniform));
  Symbol* v = Visit(Node(4, "v", EbtFloat, EvqUniform, 2));
  EXPECT_EQ(u->GetILID(), 0x8000u);
  EXPECT_EQ(s0->GetILID(), 0u);
  EXPECT_EQ(s1->GetILID(), 2u);  // a two-plane external image takes two
  EXPECT_EQ(v->GetILID(), 0x8001u);
  EXPECT_EQ(fn().samplers.size(), 2u);
  EXPECT_EQ(fn().uniforms.size(), 2u);
  EXPECT_TRUE(tr().Succeeded());
}

TEST_F(TranslatorVisitorSymbolNodes, UniformIdsStopBeforeTheyAlias) {
  // The uniform bit is ORed into the counter: at 0x8000 registers the next
  // id would repeat the first one.
  fn().uniformCount = 0x7FFF;
  // The counter stands at 0x7FFF here, so this uniform gets 0x8000 | 0x7FFF = 0xFFFF, the highest
  // id that is still distinct.
  Visit(Node(1, "last", EbtFloat, EvqUniform, 4));
  EXPECT_TRUE(tr().Succeeded());
  // Now the counter is 0x8000, and 0x8000 | 0x8000 is again 0x8000, the id of the first uniform.
  // The visitor has to report an error instead of handing out a duplicate.
  Visit(Node(2, "over", EbtFloat, EvqUniform, 4));
  EXPECT_FALSE(tr().Succeeded());
  EXPECT_NE(Log().find("Internal compiler error: "), std::string::npos);
}

// The same limit with a smaller marker bit: a counter of 0x7F gives 0xFF, while 0x80 already
// contains the bit and would lead back to the first parameter's id.
TEST_F(TranslatorVisitorSymbolNodes, SamplerParameterIdsStopBeforeTheyAlias) {
  fn().name = "f(s21;";
  fn().parameterCount = 0x7F;
  Symbol* last = Visit(Node(1, "a", EbtSampler2D, EvqIn));
  EXPECT_EQ(last->GetILID(), 0xFFu);
  EXPECT_TRUE(tr().Succeeded());
  Visit(Node(2, "b", EbtSampler2D, EvqIn));
  EXPECT_FALSE(tr().Succeeded());
}

// An explicit location replaces the id but still uses up a count. Output a is listed at 2 by its
// location and moves the counter from 0 to 1, so b, which has no location, is listed at 1 and the
// count ends at 2.
TEST_F(TranslatorVisitorSymbolNodes, FragmentOutputsTakeTheirLocationOrTheCounter) {
  Make(EShLangFragment, 300, false);
  TIntermSymbol* a = Node(1, "a", EbtFloat, EvqFragOut, 4);
  // Set before the visit, because the Symbol is built from the node's type at its first reference.
  a->getTypePointer()->setLocationId(2);
  TIntermSymbol* b = Node(2, "b", EbtFloat, EvqFragOut, 4);
  Symbol* sa = Visit(a);
  Symbol* sb = Visit(b);
  ASSERT_EQ(fn().fragmentOutputs.size(), 2u);
  EXPECT_EQ(fn().fragmentOutputs[0]->GetILID(), 2u);
  EXPECT_EQ(fn().fragmentOutputs[1]->GetILID(), 1u);
  EXPECT_EQ(fn().fragmentOutputCount, 2u);
  // The code reads and writes their shadows.
  EXPECT_EQ(sa->GetFreq(), SF_IMMEDIATE);
  // The shadows are numbered by order of reference, not by location, so a gets 4608 although its
  // output sits at 2.
  EXPECT_EQ(sa->GetILID(), 4608u);
  EXPECT_EQ(sb->GetILID(), 4609u);
}

// The limit itself is accepted: location 32 passes with selector 0, and 16 passes with selector 3.
// One above it is reported, the attribute stays out of the list, and the visit still yields a
// Symbol, of class SF_TEMP.
TEST_F(TranslatorVisitorSymbolNodes, AttributeLocationLimitFollowsTheProfile) {
  struct Case {
    uint32_t selector;
    int location;
    bool passes;
  } cases[] = {{0, 33, false}, {0, 32, true}, {3, 17, false}, {3, 16, true}};
  for (const Case& c : cases) {
    // A new translator for each case, since an error stays recorded: the failing first case would
    // otherwise make the passing second one look failed.
    Make(EShLangVertex, 300, false);
    SetOptions(c.selector, 0, false);
    TIntermSymbol* node = Node(1, "a", EbtFloat, EvqAttribute, 4);
    node->getTypePointer()->setLocationId(c.location);
    Symbol* s = Visit(node);
    EXPECT_EQ(tr().Succeeded(), c.passes) << c.selector << " " << c.location;
    EXPECT_EQ(s->GetFreq(), c.passes ? SF_ATTRIBUTE : SF_TEMP) << c.location;
    EXPECT_EQ(fn().attributes.size(), c.passes ? 1u : 0u);
    if (!c.passes) {
      EXPECT_NE(Log().find("Too many attributes in Vertex Shader"), std::string::npos);
    }
  }
}

// The second visit finds the Symbol through id 7 and emits nothing, so the code holds a single
// iadd after two references.
TEST_F(TranslatorVisitorSymbolNodes, VertexIdIsComputedOnceFromTheBaseConstant) {
  Make(EShLangVertex, 300, true);
  // A count of 10 vertex constants puts the base at 10 - 2 = 8, the constant the iadd must read.
  SetOptions(0, 10, true);
  Symbol* first = Visit(Node(7, "gl_VertexID", EbtInt, EvqVertexID));
  Symbol* second = Visit(Node(7, "gl_VertexID", EbtInt, EvqVertexID));
  EXPECT_EQ(first, second);
  EXPECT_EQ(tr().usesVertexID, 1);
  // iadd r8192, vIndex0, c8 (the constant two below the count of 10), all
  // with the default selectors.
  EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_I_ADD)
                                      .Dst(Pinned(IL_REGTYPE_TEMP, 8192))
                                      .Src(Pinned(IL_REGTYPE_INDEX, 0))
                                      .Src(Pinned(IL_REGTYPE_CONST_FLOAT, 8))}));
}

// With a count of 1, two below it would be -1, which is no register, so the visitor must report an
// error.
TEST_F(TranslatorVisitorSymbolNodes, VertexIdWithoutBaseConstantIsReported) {
  Make(EShLangVertex, 300, true);
  SetOptions(0, 1, true);
  Visit(Node(7, "gl_VertexID", EbtInt, EvqVertexID));
  EXPECT_FALSE(tr().Succeeded());
}

// One uniform is listed however often it is read, but the conversion is emitted afresh for each
// read. A true result of ine has all bits set, which is -1 as an integer, and inegate turns it
// into 1; false stays 0.
TEST_F(TranslatorVisitorSymbolNodes, IntegerHeldBoolUniformConvertsOnEveryReference) {
  Make(EShLangVertex, 300, true);
  Symbol* first = Visit(Node(1, "b", EbtBool, EvqUniform));
  Symbol* second = Visit(Node(1, "b", EbtBool, EvqUniform));
  ASSERT_EQ(fn().uniforms.size(), 1u);
  EXPECT_TRUE(fn().uniforms[0]->GetIntBool());
  // Each read is ine against zero (seven tokens) and inegate (five).
  const std::vector<uint32_t>& code = fn().code;
  // Two reads of 7 + 5 tokens each, 24 in all; the second read therefore starts at token 12.
  ASSERT_EQ(code.size(), 24u);
  for (size_t at : {size_t{0}, size_t{12}}) {
    // The low 16 bits of an instruction token hold the opcode, so the mask drops any control bits
    // above them.
    EXPECT_EQ(code[at] & 0xFFFFu, static_cast<uint32_t>(IL_OP_I_NE)) << at;
    EXPECT_EQ(code[at + 7] & 0xFFFFu, static_cast<uint32_t>(IL_OP_I_NEGATE)) << at;
  }
  // Both reads leave a converted temporary, not the uniform.
  EXPECT_NE(first, fn().uniforms[0]);
  EXPECT_NE(second, first);
}

TEST_F(TranslatorVisitorSymbolNodes, RowMajorMatrixIsReadThroughAColumnMajorCopy) {
  // Builds a new mat4 node on each call; the id alone decides whether it is the same uniform. The
  // array form has two elements.
  auto matrix = [&](int id, bool array) {
    TType t(EbtFloat, EvqUniform, 4, true, array, EbpHigh, 4);
    if (array) t.setArraySize(2);
    t.setMatrixLayoutQualifier(EmlRowMajor);
    return new TIntermSymbol(id, TString("m"), t);
  };
  // Every reference, also one the function's map resolves, gets its copy.
  Symbol* first = Visit(matrix(1, false));
  Symbol* second = Visit(matrix(1, false));
  ASSERT_EQ(fn().uniforms.size(), 1u);
  for (Symbol* copy : {first, second}) {
    EXPECT_NE(copy, fn().uniforms[0]);
    EXPECT_EQ(copy->GetType().matrixLayout, static_cast<uint32_t>(EmlColumnMajor));
  }
  // The copies differ from each other too: the second reference makes a new one and does not reuse
  // the first.
  EXPECT_NE(first, second);
  // An array of them is pushed as it is.
  Symbol* array = Visit(matrix(2, true));
  // This node is also named m, but its id is 2, so it becomes a second entry in the uniforms list.
  EXPECT_EQ(array, fn().uniforms[1]);
}

TEST_F(TranslatorVisitorSymbolNodes, YuvOutputAssignmentWritesNoMoveOfItsOwn) {
  Make(EShLangFragment, 300, false);
  TType out(EbtFloat, EvqFragOut, 4, false, false, EbpMedium);
  out.setLayoutQualifier(ElqRgb2Yuv601);
  TType value(EbtFloat, EvqUniform, 4, false, false, EbpMedium);
  TIntermBinary* assign = new TIntermBinary(EOpAssign);
  assign->setType(out);
  assign->setLeft(new TIntermSymbol(1, TString("o"), out));
  assign->setRight(new TIntermSymbol(2, TString("c"), value));
  tr().TraverseBinaryNode(assign);
  // An assignment is an expression too, so its value stays on the stack as one Operand.
  EXPECT_EQ(tr().StackDepth(), 1u);
  // Only the YUV output's own sequence: the value into a temporary, the
  // BT.601 RGB-to-YUV rows, the channel order by the driver's flag. No move
  // of the assignment before or after it.
  std::vector<vxtest::ILStatementView> s;
  std::string error;
  ASSERT_TRUE(vxtest::DecodeILStatements(fn().code, s, error)) << error;
  // Opcodes alone are compared, in order; registers and swizzles are left open. Each of the three
  // dp4 computes one YUV row, and the ifc and else branches hold alternative final moves, of which
  // one runs.
  std::vector<uint32_t> ops;
  for (const auto& st : s) ops.push_back(st.opcode);
  EXPECT_EQ(ops, (std::vector<uint32_t>{IL_OP_MOV, IL_OP_DP4, IL_OP_DP4, IL_OP_DP4, IL_OP_MOV, IL_OP_MOV, IL_OP_IFC,
                                        IL_OP_MOV, IL_OP_ELSE, IL_OP_MOV, IL_OP_ENDIF}));
}

TEST_F(TranslatorVisitorSymbolNodes, BuiltInVariablesByQualifier) {
  // The storage class of each built-in, and whether it is an output written
  // through a global temporary (then the real output is the one listed).
  struct Case {
    const char* name;
    TQualifier qualifier;
    SymbolFreq freq;
    bool output;
  } cases[] = {
      {"gl_Position", EvqPosition, SF_POS, true},
      {"gl_PointSize", EvqPointSize, SF_SPRITE, true},
      {"gl_FragDepthEXT", EvqFragDepthEXT, SF_DEPTH, true},
      {"gl_FragDepth", EvqFragDepth, SF_DEPTH, true},
      {"gl_FragData", EvqFragData, SF_PCOLOR, true},
      {"gl_FogFactor", EvqFogBlend, SF_PS_OUT_FOG, true},
      {"gl_FragDepth_vec4_MEBA", EvqFragDepthVec4, SF_DEPTH_VEC4, true},
      {"gl_FragCoord", EvqFragCoord, SF_FRAGCOORD, false},
      {"gl_InstanceID", EvqInstanceID, SF_INSTANCE_ID, false},
      {"gl_LineCoord", EvqLineCoord, SF_PS_LINE_COORD, false},
      {"gl_PointCoord", EvqVaryingIn, SF_BUILTIN_VARYING, false},
  };
  for (const Case& c : cases) {
    // Every case uses node id 1, so each needs a function with an empty map; otherwise the id
    // would resolve to the Symbol of the case before.
    KyvFunction& f = NewFunction();
    f.name = "main(";
    // The global counter belongs to the translator and keeps running across functions. The
    // expected shadow id is therefore 4608 plus the value read here, before the visit moves it.
    const uint32_t globalsBefore = tr().globalTempCounter;
    Symbol* s = Visit(Node(1, c.name, EbtFloat, c.qualifier, 4));
    if (c.output) {
      ASSERT_EQ(f.outputs.size(), 1u) << c.name;
      EXPECT_EQ(f.outputs[0]->GetFreq(), c.freq) << c.name;
      EXPECT_EQ(f.outputs[0]->GetILID(), 0u) << c.name;
      EXPECT_EQ(s->GetFreq(), SF_IMMEDIATE) << c.name;
      EXPECT_EQ(s->GetILID(), 4608 + globalsBefore) << c.name;
      ASSERT_EQ(f.globals.size(), 1u) << c.name;
      EXPECT_EQ(f.globals[0], s) << c.name;
    } else {
      EXPECT_TRUE(f.outputs.empty()) << c.name;
      EXPECT_EQ(s->GetFreq(), c.freq) << c.name;
      // Inputs are pushed directly, with no shadow, and keep id 0 in their own storage class.
      EXPECT_EQ(s->GetILID(), 0u) << c.name;
    }
  }
  // gl_FrontFacing is a global temporary of its own, not an output.
  KyvFunction& f = NewFunction();
  Symbol* face = Visit(Node(1, "gl_FrontFacing", EbtBool, EvqFace));
  EXPECT_EQ(face->GetFreq(), SF_IMMEDIATE);
  // The seven outputs above have already advanced the global counter, so the check is on the range
  // of global temporaries, 4608 up to 8191, not on one number.
  EXPECT_GE(face->GetILID(), 4608u);
  EXPECT_LT(face->GetILID(), 8192u);
  EXPECT_TRUE(f.outputs.empty());
  ASSERT_EQ(f.globals.size(), 1u);
  EXPECT_TRUE(tr().Succeeded());
}

// After an error the visitor falls back to an ordinary temporary with the first local id, so
// whoever pops the stack next still finds an Operand.
TEST_F(TranslatorVisitorSymbolNodes, UnexpectedQualifierStillGivesAnOperand) {
  Symbol* s = Visit(Node(1, "c", EbtFloat, EvqCentroidIn, 4));
  EXPECT_FALSE(tr().Succeeded());
  EXPECT_NE(Log().find("Traversing a symbol with an unexpected qualifier"), std::string::npos);
  EXPECT_EQ(s->GetFreq(), SF_TEMP);
  EXPECT_EQ(s->GetILID(), 8192u);
}

}  // namespace
