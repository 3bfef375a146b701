// The declaration actions: default precision statements, prototypes and
// headers with their overload checks, parameters, declarator lists with
// arrays and initializers, and invariant re-declarations; through the parser,
// through whole compiles, and on hand-built cells.
#include <cstring>
#include <string>
#include <vector>

#include "action_fixture.h"
#include "decl_fixture.h"

namespace {

using namespace actiontest;
using decltest::Members;
using decltest::Parsed;

constexpr EShLanguage V = EShLangVertex;
constexpr EShLanguage F = EShLangFragment;

const char kInvalidDefault[] =
    "' :  invalid type Type for default precision qualifier can only be float, int, or a sampler\n";

// Each row parses one statement in the fragment stage, where both defaults start at medium without
// the force switch. A refused statement must therefore leave medium in both columns, and an
// accepted one may change just the column of its own type.
TEST(GrammarDeclDeclarations, DefaultPrecisionStatements) {
  const std::string invalid = std::string("ERROR: 0:2: 'Default Precision Qualifier") + kInvalidDefault;
  const struct {
    int version;
    const char* statement;  // on line 2, after a structure S on line 1
    // A string object, because the refused rows copy the message put together above.
    std::string log;
    // A uint statement sets the int default. The sampler statements are accepted and leave both
    // columns as they were, so they have no effect on either of these stacks.
    TPrecision floatDefault, intDefault;  // afterwards
  } cases[] = {
      {100, "precision highp float;", "", EbpHigh, EbpMedium},
      {100, "precision lowp float;", "", EbpMedium, EbpMedium},  // lowp is medium in ES 1.00
      {100, "precision highp int;", "", EbpMedium, EbpHigh},
      {100, "precision highp sampler2D;", "", EbpMedium, EbpMedium},
      {100, "precision highp samplerCube;", "", EbpMedium, EbpMedium},
      {100, "precision highp vec4;", invalid, EbpMedium, EbpMedium},
      {100, "precision highp mat2;", invalid, EbpMedium, EbpMedium},
      {100, "precision highp bool;", invalid, EbpMedium, EbpMedium},
      {100, "precision highp ivec2;", invalid, EbpMedium, EbpMedium},
      {100, "precision highp S;", invalid, EbpMedium, EbpMedium},
      {300, "precision lowp float;", "", EbpLow, EbpMedium},
      {300, "precision lowp uint;", "", EbpMedium, EbpLow},
      {300, "precision highp isampler2D;", "", EbpMedium, EbpMedium},
      {300, "precision highp float[2];", invalid, EbpMedium, EbpMedium},
      {300, "precision highp sampler2D[2];", invalid, EbpMedium, EbpMedium},
      {300, "precision highp mat2x3;", invalid, EbpMedium, EbpMedium},
      {300, "precision highp uvec2;", invalid, EbpMedium, EbpMedium},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    Parsed p((std::string("struct S { float f; };\n") + c.statement).c_str(), c.version);
    EXPECT_EQ(p.Log(), c.log);
    // The back of each stack is the default of the innermost open scope.
    EXPECT_EQ(p.Context().floatPrecisionStack.back(), c.floatDefault);
    EXPECT_EQ(p.Context().intPrecisionStack.back(), c.intDefault);
  }
}

// The statement's message through the interface, as vornixc shows it.
using GrammarDeclCompile = compiletest::FrontEndTest;

TEST_F(GrammarDeclCompile, DefaultPrecisionMessage) {
  const compiletest::Compiled c = compiletest::Compile("precision mediump vec4;\nvoid main() {}");
  // The interface's log is the parser's own report followed by the closing count, which stays at
  // one error for one refused statement.
  EXPECT_EQ(c.log, std::string("ERROR: 0:1: 'Default Precision Qualifier") + kInvalidDefault +
                       "ERROR: 1 compilation errors.  No code generated.\n\n");
}

// Two prototypes count as the same function when their parameter types agree; return type and
// qualifiers are compared after that. A parameter without a qualifier counts as in, so of the
// three parameters of g in the first such row only the second and third are reported.
TEST(GrammarDeclDeclarations, PrototypesAndOverloads) {
  const struct {
    int version;
    const char* source;
    // The ES 3.00 rows rest on the function's name being held as a plain global variable. A plain
    // global p may share its name with a function, while a uniform or an output may not, and a
    // variable r declared after the function r is a redefinition. In ES 1.00 the same r passes.
    const char* log;
  } cases[] = {
      {100, "float f(float a);\nfloat f(float b);", ""},
      {100, "float f(float a);\nint f(float a);", "ERROR: 0:2: 'int' : overloaded functions must have the same return type \n"},
      {100, "float f(float a);\nfloat[2] f(float a);",
       "ERROR: 0:2: 'float' : overloaded functions must have the same return type \n"},
      // Reported at the ")" of the second prototype, once per parameter.
      {100, "void g(in float a, inout float b, float c);\nvoid g(float a,\n out float b,\n out float c\n);",
       "ERROR: 0:5: 'out' : overloaded functions must have the same parameter qualifiers \n"
       "ERROR: 0:5: 'out' : overloaded functions must have the same parameter qualifiers \n"},
      {100, "void g(out float a);\nvoid g(inout float a);",
       "ERROR: 0:2: 'inout' : overloaded functions must have the same parameter qualifiers \n"},
      {100, "uniform float h();", "ERROR: 0:1: 'uniform' : no qualifiers allowed for function return \n"},
      {300, "out vec4 h();", "ERROR: 0:1: 'fragout' : no qualifiers allowed for function return \n"},
      {100, "const float h();", "ERROR: 0:1: 'const' : no qualifiers allowed for function return \n"},
      {100, "sampler2D h();", "ERROR: 0:1: 'sampler2D' : samplers must be uniform \n"},
      {100, "void k(float a, void);", "ERROR: 0:1: 'void' : cannot be an argument type except for '(void)' \n"},
      {100, "void k(void x);", "ERROR: 0:1: 'x' : illegal use of type 'void' \n"},
      {100, "void k(out sampler2D s);", "ERROR: 0:1: 'sampler2D' : samplers cannot be output parameters \n"},
      {100, "void k(inout samplerCube);", "ERROR: 0:1: 'samplerCube' : samplers cannot be output parameters \n"},
      {100, "void k(const out float x);", "ERROR: 0:1: 'const' : qualifier not allowed with  out\n"},
      {100, "void k(float[2] x[3]);", "ERROR: 0:1: 'array of float' : cannot declare arrays of arrays \n"},
      // ES 3.00: the function's name against the globals.
      {300, "uniform float u;\nfloat u();", "ERROR: 0:2: 'u' : function name redefines a non-function global name \n"},
      {300, "out vec4 o;\nvoid o(float a);", "ERROR: 0:2: 'o' : function name redefines a non-function global name \n"},
      {300, "float p;\nfloat p();", ""},
      {300, "float q();\nfloat q();\nfloat q(int a);", ""},
      {300, "float r();\nfloat r;", "ERROR: 0:2: 'r' : redefinition \n"},
      {100, "float r();\nfloat r;", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    Parsed p(c.source, c.version);
    EXPECT_EQ(p.Log(), c.log);
  }
}

// One prototype with every kind of parameter, read back from its record in the symbol table. The
// lone void in f stands for an empty list, so f has no parameters and its mangled name ends at the
// parenthesis.
TEST(GrammarDeclDeclarations, Parameters) {
  Parsed p("void f(void);\nvoid g(float a, out vec2 b, inout int c, const float d, in mat2 e[2], ivec3);");
  EXPECT_EQ(p.Log(), "");
  const TFunction* f = p.Function("f(");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->getParamCount(), 0);
  EXPECT_EQ(f->getReturnType().getBasicType(), EbtVoid);

  // The codes follow the parameters in order: f1 for float, vf2 for vec2, i1 for int, f1 again for
  // the const float, mf2x2[2] for the array of two mat2, and vi3 for the ivec3.
  const TFunction* g = p.Function("g(f1;vf2;i1;f1;mf2x2[2];vi3;");
  ASSERT_NE(g, nullptr);
  const struct {
    const char* name;
    // A missing qualifier becomes in, as for a and the last parameter, and const becomes its own
    // read-only qualifier.
    TQualifier qualifier;
  } expected[] = {{"a", EvqIn}, {"b", EvqOut}, {"c", EvqInOut}, {"d", EvqConstReadOnly}, {"e", EvqIn}, {nullptr, EvqIn}};
  // The loop below indexes six parameters, so a different count has to end the test before it.
  ASSERT_EQ(g->getParamCount(), 6);
  for (int i = 0; i < 6; ++i) {
    const TParameter& param = g->getParam(i);
    if (expected[i].name == nullptr) {
      // An unnamed parameter has a null name pointer, not an empty string, so code that prints
      // parameter names must check for null first.
      EXPECT_EQ(param.name, nullptr);
    } else {
      ASSERT_NE(param.name, nullptr);
      EXPECT_EQ(*param.name, expected[i].name);
    }
    EXPECT_EQ(param.type->getQualifier(), expected[i].qualifier) << i;
  }
  EXPECT_EQ(g->getParam(4).type->getArraySize(), 2);
}

// A prototype's first declaration stays in the table.
TEST(GrammarDeclDeclarations, FirstPrototypeStays) {
  // The two prototypes differ in the parameter's name alone and share one mangled name, so that
  // name shows which of the two records the table kept.
  Parsed p("float f(float a);\nfloat f(float b);");
  const TFunction* f = p.Function("f(f1;");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(*f->getParam(0).name, "a");
}

// An array size belongs to one declarator: the 4 of b must not reach c, nor the 2 of y reach z.
TEST(GrammarDeclDeclarations, DeclaratorLists) {
  Parsed p("float a, b[4], c;\nconst float k0, k1, k2;\nvec2 x, y[] = vec2[2](vec2(1.0), vec2(2.0)), z[3];");
  // One report covers the list of three constants. After it the list goes on with the temporary
  // qualifier, so k1 and k2 bring no report of their own and all three end up as ordinary
  // variables.
  EXPECT_EQ(p.Log(), "ERROR: 0:2: 'k0' : variables with qualifier 'const' must be initialized \n");
  EXPECT_FALSE(p.Var("a").isArray());
  EXPECT_TRUE(p.Var("b").isArray());
  EXPECT_EQ(p.Var("b").getArraySize(), 4);
  EXPECT_FALSE(p.Var("c").isArray());
  for (const char* name : {"k0", "k1", "k2"}) EXPECT_EQ(p.Var(name).getQualifier(), EvqTemporary) << name;
  EXPECT_FALSE(p.Var("x").isArray());
  // The empty brackets take their size from the initializer, an array of two vec2.
  EXPECT_EQ(p.Var("y").getArraySize(), 2);
  EXPECT_EQ(p.Var("z").getArraySize(), 3);
  // The nominal size counts the components of the vec2 and is separate from the array size of 3.
  EXPECT_EQ(p.Var("z").getNominalSize(), 2);
}

// Sizes of arrays declared with an initializer.
TEST(GrammarDeclDeclarations, ArraySizesFromInitializers) {
  const struct {
    int version;
    const char* source;  // declares v
    const char* log;
    // The size expected for v, or 0 where v must not be declared at all.
    int size;
  } cases[] = {
      {100, "const float k[3] = float[3](1.0, 2.0, 3.0);\nfloat v[] = k;", "", 3},
      {100, "const float k[3] = float[3](1.0, 2.0, 3.0);\nfloat w, v[] = k;", "", 3},
      {100, "const float k[3] = float[3](1.0, 2.0, 3.0);\nfloat v[3] = k;", "", 3},
      {100, "float v[];", "ERROR: 0:1: 'v' : Non-zero positive array size needs to be specified \n", 0},
      {300, "float[] v = float[](1.0, 2.0);", "", 2},
      {300, "float v[] = float[](1.0, 2.0, 3.0, 4.0);", "", 4},
      {300, "float w[2] = float[](1.0, 2.0), v[] = w;", "", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    Parsed p(c.source, c.version);
    EXPECT_EQ(p.Log(), c.log);
    if (c.size == 0) {
      // An array with neither size nor initializer is reported and its name stays out of the
      // table. The row ends here because Var fails the test for a missing name.
      EXPECT_EQ(p.Global("v"), nullptr);
      continue;
    }
    EXPECT_TRUE(p.Var("v").isArray());
    EXPECT_EQ(p.Var("v").getArraySize(), c.size);
  }
}

// Which structures may cross between the stages in ES 3.00. The check goes member by member, so
// two array members bring two reports. An array member of size 1 passes where one of size 2 is
// refused.
TEST(GrammarDeclDeclarations, Es300VaryingStructures) {
  const struct {
    // The stage decides what in and out mean: a vertex input is an attribute and a fragment output
    // a fragout, and neither may be a structure at all. A fragment input and a vertex output get
    // the member check instead.
    EShLanguage stage;
    const char* source;
    const char* log;
  } cases[] = {
      {F, "struct A { float a[2]; vec2 b; };\nin A v;", "ERROR: 0:2: 'v' : varying cannot be struct{array} \n"},
      {F, "struct A { float a[1]; vec2 b; };\nin A v;", ""},
      {V, "struct A { float a[3]; float b[4]; };\nout A v;",
       "ERROR: 0:2: 'v' : varying cannot be struct{array} \nERROR: 0:2: 'v' : varying cannot be struct{array} \n"},
      {F, "struct B { float f; };\nstruct A { B b; };\nin A v;", "ERROR: 0:3: 'v' : varying cannot be struct{struct} \n"},
      {V, "struct A { float f; };\nin A v;", "ERROR: 0:2: 'attribute' : cannot be used with a structure \n"},
      {F, "struct A { float f; };\nout A v;", "ERROR: 0:2: 'fragout' : cannot be used with a structure \n"},
      {F, "struct A { sampler2D s; };\nuniform A v;", ""},
      {F, "struct A { sampler2D s; };\nA v;",
       "ERROR: 0:2: 'structure' : samplers must be uniform (structure contains a sampler)\n"},
      {F, "sampler2D v;", "ERROR: 0:1: 'sampler2D' : samplers must be uniform \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    Parsed p(c.source, 300, c.stage);
    EXPECT_EQ(p.Log(), c.log);
    // Even a refused variable enters the table, so later uses of v find a declaration.
    EXPECT_NE(p.Global("v"), nullptr);
  }
}

TEST(GrammarDeclDeclarations, InvariantRedeclaration) {
  // A uniform is accepted here as well as a varying; x fails because nothing declares it.
  Parsed p("uniform float u;\nvarying vec4 w;\ninvariant u;\ninvariant w;\ninvariant x;");
  EXPECT_EQ(p.Log(), "ERROR: 0:5: 'x' : undeclared identifier \n");
  // The statement marks the variable already in the table, so the flag is read back through its
  // ordinary name.
  EXPECT_TRUE(p.Var("u").isInvariant());
  EXPECT_TRUE(p.Var("w").isInvariant());

  // A re-declaration names no type: a further name in its list is declared
  // with none.
  Parsed list("varying vec4 w;\ninvariant w, z;");
  EXPECT_EQ(list.Log(), "ERROR: 0:2: 'z' : illegal use of type 'void' \n");
  // Although reported, z is still declared and keeps the void type, so later code can meet a
  // variable of that type.
  EXPECT_EQ(list.Var("z").getBasicType(), EbtVoid);
}

// Parsed declares no built-ins, so gl_Position can be found only in a whole compile. The source
// runs once with the default version and once as version 300, both times for the vertex stage.
TEST_F(GrammarDeclCompile, InvariantBuiltIn) {
  EXPECT_EQ(compiletest::Compile("invariant gl_Position;\nvoid main() {}", V).log,
            "No errors.  No code generation or linking was requested.\n");
  EXPECT_EQ(compiletest::Compile("invariant gl_Position;\nvoid main() {}", V, 300).log,
            "No errors.  No code generation or linking was requested.\n");
}

// --- Actions on hand-built cells ------------------------------------------------------

class GrammarDeclDeclarationActions : public ActionTest {
 protected:
  // A type cell as the parser would pass it on, with one addition: its node field holds the
  // address of poison. An action that forgets to set the field hands that pointer on, and the null
  // checks below catch it.
  YYSTYPE TypeCell(TBasicType b, int size = 1, TQualifier q = EvqGlobal, int line = L(3)) {
    YYSTYPE c = Cell(line);
    c.interm.type = Public(b, size, line);
    c.interm.type.qualifier = q;
    c.interm.type.precision = EbpHigh;
    // What a scanner's symbol left in the node field.
    c.interm.node = reinterpret_cast<TIntermNode*>(&poison);
    return c;
  }
  YYSTYPE Header(const char* name, int line = L(3)) {
    return Reduce(ActFunctionHeader, {TypeCell(EbtFloat), NameCell(name, line), Cell(line)});
  }
  // Only the address is used. It points to an int and not to a node, so nothing may be read
  // through it as one.
  int poison = 0;
};

// Declarations without an initializer leave no node, whatever the type's cell
// held; varyings leave a symbol node of the variable they declare.
TEST_F(GrammarDeclDeclarationActions, NodesOfSingleDeclarations) {
  for (TGrammar g : {EGrammarEs100, EGrammarEs300}) {
    Configure(g, EShLangFragment);
    // The fixture starts out inside a function body, and the invariant statement at the end of the
    // loop is accepted at global scope only.
    AtGlobalScope();
    table->push();  // the names of each grammar in a level of their own
    EXPECT_EQ(Reduce(ActTypeOnly, {TypeCell(EbtFloat)}).interm.node, nullptr);
    EXPECT_EQ(Reduce(ActSingleVariable, {TypeCell(EbtFloat), NameCell("a", L(3))}).interm.node, nullptr);
    // The five cells are the type, the name, the opening bracket, the size and the closing
    // bracket.
    EXPECT_EQ(Reduce(ActSingleArray, {TypeCell(EbtFloat), NameCell("b", L(3)), Cell(L(3)), NodeCell(Int(2)),
                                      Cell(L(3))})
                  .interm.node,
              nullptr);
    EXPECT_EQ(Reduce(ActSingleVariable, {TypeCell(EbtFloat, 1, EvqUniform), NameCell("u", L(3))}).interm.node,
              nullptr);
    // Dropping the level removes a, so the invariant statement that follows must fail to find it.
    // That gives one report per grammar, and the log is compared after the loop with both.
    table->pop();
    EXPECT_EQ(Reduce(ActInvariantRedeclaration, {Cell(L(3)), NameCell("a", L(3))}).interm.node, nullptr);
  }
  EXPECT_EQ(Log(), "ERROR: 0:3: 'a' : undeclared identifier \nERROR: 0:3: 'a' : undeclared identifier \n");
  ClearLog();

  // Still under ES 3.00, the last grammar of the loop. Here the poisoned node field must be
  // replaced by a list holding the variable's symbol.
  YYSTYPE varying = Reduce(ActSingleVariable, {TypeCell(EbtFloat, 4, EvqVaryingIn, L(5)), NameCell("v", L(5))});
  ASSERT_NE(varying.interm.node, nullptr);
  TIntermAggregate* list = varying.interm.node->getAsAggregate();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->getSequence().size(), 1u);
  TIntermSymbol* symbol = list->getSequence()[0]->getAsSymbolNode();
  ASSERT_NE(symbol, nullptr);
  // Equal ids tie the node to the variable in the table; a matching name alone would not prove
  // that.
  EXPECT_EQ(symbol->getId(), table->find(TString("v"))->getUniqueId());
  EXPECT_EQ(symbol->getSymbol(), "v");
  EXPECT_EQ(symbol->getTypeRef().getQualifier(), EvqVaryingIn);
  EXPECT_EQ(symbol->getTypeRef().getNominalSize(), 4);
  EXPECT_EQ(Log(), "");
}

// Every varying declarator of either grammar leaves a symbol node of its own
// variable, so that the translator sees a varying no statement uses: a
// single declaration, each declarator of a list and an array.
TEST_F(GrammarDeclDeclarationActions, EveryVaryingDeclaratorLeavesItsSymbol) {
  for (TGrammar g : {EGrammarEs100, EGrammarEs300}) {
    SCOPED_TRACE(g == EGrammarEs100 ? "ES 1.00" : "ES 3.00");
    Configure(g, EShLangVertex);
    AtGlobalScope();
    table->push();
    // Collects the names of the symbol nodes a cell holds, in order. A null node or one that is no
    // aggregate gives an empty list, so a missing node shows up as a failed comparison and not as
    // a crash.
    auto symbols = [](const YYSTYPE& cell) {
      std::vector<std::string> names;
      TIntermAggregate* list = cell.interm.node != nullptr ? cell.interm.node->getAsAggregate() : nullptr;
      if (list == nullptr) return names;
      for (TIntermNode* n : list->getSequence()) {
        if (TIntermSymbol* sym = n->getAsSymbolNode()) names.push_back(sym->getSymbol().c_str());
      }
      return names;
    };
    const YYSTYPE single = Reduce(ActSingleVariable, {TypeCell(EbtFloat, 1, EvqVaryingOut), NameCell("a", L(3))});
    EXPECT_EQ(symbols(single), std::vector<std::string>({"a"}));
    // Each result is passed in as the head of the next list, as the parser does, so the names grow
    // from a to a, b and then a, b, c.
    const YYSTYPE list = Reduce(ActListVariable, {single, Cell(L(3)), NameCell("b", L(3))});
    EXPECT_EQ(symbols(list), std::vector<std::string>({"a", "b"}));
    const YYSTYPE array =
        Reduce(ActListArray, {list, Cell(L(3)), NameCell("c", L(3)), Cell(L(3)), NodeCell(Int(2)), Cell(L(3))});
    EXPECT_EQ(symbols(array), std::vector<std::string>({"a", "b", "c"}));
    ASSERT_NE(array.interm.node, nullptr);
    TIntermAggregate* nodes = array.interm.node->getAsAggregate();
    ASSERT_NE(nodes, nullptr);
    // The ids are looked up before the level is popped, because a, b and c live in that level.
    for (size_t i = 0; i < nodes->getSequence().size(); ++i) {
      TIntermSymbol* sym = nodes->getSequence()[i]->getAsSymbolNode();
      EXPECT_EQ(sym->getId(), table->find(sym->getSymbol())->getUniqueId()) << sym->getSymbol().c_str();
    }
    EXPECT_TRUE(nodes->getSequence()[2]->getAsSymbolNode()->getTypeRef().isArray());
    table->pop();
  }
  EXPECT_EQ(Log(), "");
}

// Initialized declarations: one aggregate per declaration, grown by each
// initialized declarator of its list; a failed initializer leaves none.
TEST_F(GrammarDeclDeclarationActions, NodesOfInitializedDeclarations) {
  // The cells are type, name, equals sign and initializer. The result is an aggregate with the
  // assignment as its one child.
  YYSTYPE single = Reduce(ActSingleInit, {TypeCell(EbtFloat, 1, EvqTemporary), NameCell("a", L(3)), Cell(L(3)),
                                          NodeCell(Float(1.0f))});
  ASSERT_NE(single.interm.node, nullptr);
  TIntermAggregate* list = single.interm.node->getAsAggregate();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->getSequence().size(), 1u);
  EXPECT_EQ(OpOf(list->getSequence()[0]->getAsTyped()), EOpAssign);

  // A declarator without an initializer adds no child but must pass the aggregate on; otherwise
  // the assignment to a would be lost from the list.
  YYSTYPE plain = Reduce(ActListVariable, {single, Cell(L(3)), NameCell("b", L(3))});
  EXPECT_EQ(plain.interm.node, single.interm.node);
  YYSTYPE grown = Reduce(ActListInit, {plain, Cell(L(3)), NameCell("c", L(3)), Cell(L(3)), NodeCell(Float(2.0f))});
  // The same aggregate grows in place. Three names are declared by now, but it has two children,
  // since b has no initializer.
  EXPECT_EQ(grown.interm.node, single.interm.node);
  EXPECT_EQ(list->getSequence().size(), 2u);
  EXPECT_EQ(Log(), "");

  // A const initialized by a variable.
  Declare("x", Scalar(EbtFloat));
  YYSTYPE failed = Reduce(ActSingleInit, {TypeCell(EbtFloat, 1, EvqConst), NameCell("k", L(4)), Cell(L(4)),
                                          NodeCell(Use("x", L(4)))});
  EXPECT_EQ(failed.interm.node, nullptr);
  EXPECT_EQ(Log(), "ERROR: 0:4: '=' :  assigning non-constant to 'const float'\n");
  // A const initialized by a constant is folded and leaves no node either.
  ClearLog();
  YYSTYPE folded = Reduce(ActSingleInit, {TypeCell(EbtFloat, 1, EvqConst), NameCell("k2", L(4)), Cell(L(4)),
                                          NodeCell(Float(3.0f))});
  EXPECT_EQ(folded.interm.node, nullptr);
  EXPECT_EQ(Log(), "");
}

// A size taken from an initializer is held to what the 16-bit size field of a
// public type can carry.
TEST_F(GrammarDeclDeclarationActions, InitializerSizesKeepTheLimit) {
  // The largest accepted size, the first refused one, and one well past it: read as a signed
  // 16-bit number, 40000 would be 40000 - 65536 = -25536.
  for (int size : {32767, 32768, 40000}) {
    for (int form = 0; form < 3; ++form) {
      SCOPED_TRACE(::testing::Message() << "size " << size << " form " << form);
      // Forms 0 and 1 put the brackets after the name and run as ES 1.00; form 2 has them on the
      // type and needs ES 3.00.
      Configure(form == 2 ? EGrammarEs300 : EGrammarEs100, EShLangFragment);
      ClearLog();
      // A variable of the wanted array type is enough, as the size is read from the initializer's
      // type; no elements have to be built.
      TIntermTyped* initializer = Sym("big", ArrayOf(Scalar(EbtFloat), size), L(6));
      // Size and form are part of the name, so no two rounds declare the same variable.
      const std::string name = "v" + std::to_string(size) + "_" + std::to_string(form);
      YYSTYPE result;
      if (form == 0) {  // name "[" "]" "=" initializer
        result = Reduce(ActSingleUnsizedArrayInit, {TypeCell(EbtFloat, 1, EvqTemporary), NameCell(name.c_str(), L(6)),
                                                    Cell(L(6)), Cell(L(6)), Cell(L(6)), NodeCell(initializer)});
      } else if (form == 1) {  // list "," name "[" "]" "=" initializer
        // The first declarator of the list needs a name of its own beside the array's.
        const std::string firstName = "w" + name;
        YYSTYPE first =
            Reduce(ActSingleVariable, {TypeCell(EbtFloat, 1, EvqTemporary), NameCell(firstName.c_str(), L(6))});
        result = Reduce(ActListUnsizedArrayInit, {first, Cell(L(6)), NameCell(name.c_str(), L(6)), Cell(L(6)),
                                                  Cell(L(6)), Cell(L(6)), NodeCell(initializer)});
      } else {  // ES 3.00 unsized type name "=" initializer
        YYSTYPE type = TypeCell(EbtFloat, 1, EvqTemporary);
        // The flag marks the type as an array while its size is still open; the initializer has to
        // supply it.
        type.interm.type.array = 1;
        result = Reduce(ActSingleInit, {type, NameCell(name.c_str(), L(6)), Cell(L(6)), NodeCell(initializer)});
      }
      (void)result;
      // The declared variable is read back from the table, because the cell the action returns is
      // not what this test checks.
      TSymbol* declared = table->find(TString(name.c_str()));
      ASSERT_NE(declared, nullptr);
      const TType& t = static_cast<TVariable*>(declared)->getType();
      EXPECT_TRUE(t.isArray());
      if (size <= 32767) {
        EXPECT_EQ(t.getArraySize(), size);
        EXPECT_EQ(Log(), "");
      } else {
        // A refused size does not stop the declaration: the variable is still an array, with size
        // 1.
        EXPECT_EQ(t.getArraySize(), 1);
        // Finding the text at position 0 makes this a prefix check, so further reports after the
        // first one are allowed.
        EXPECT_EQ(Log().rfind("ERROR: 0:6: '' : array size too large \n", 0), 0u) << Log();
      }
    }
  }
}

TEST_F(GrammarDeclDeclarationActions, InvariantRedeclarationChecks) {
  // No call of AtGlobalScope comes before the first statement, so it runs inside a function body
  // and is refused although u exists.
  Declare("u", Scalar(EbtFloat, EvqUniform));
  DeclareFunction(1, "f", Scalar(EbtFloat), {});
  // Inside a function body.
  Reduce(ActInvariantRedeclaration, {Cell(L(2)), NameCell("u", L(2))});
  EXPECT_EQ(Log(), "ERROR: 0:2: 'invariant declaration' : only allowed at global scope \n");
  // The refused statement must also leave the variable unmarked.
  EXPECT_FALSE(static_cast<TVariable*>(table->find(TString("u")))->getType().isInvariant());

  AtGlobalScope();
  ClearLog();
  YYSTYPE function = NameCell("f", L(3));
  // A function is stored under its mangled name, so a lookup of plain f would not find it. The
  // symbol is put into the cell by hand to reach the check for a variable.
  function.lex.symbol = table->find(TString("f("));
  Reduce(ActInvariantRedeclaration, {Cell(L(3)), function});
  EXPECT_EQ(Log(), "ERROR: 0:3: 'f' : variable expected \n");
}

// ES 3.00 function headers: the global-scope rule and the names of blocks.
TEST_F(GrammarDeclDeclarationActions, Es300FunctionHeaderNames) {
  Configure(EGrammarEs300, EShLangFragment);
  // Runs before the move to global scope, so the prototype itself is refused here.
  Header("inner", L(2));
  EXPECT_EQ(Log(), "ERROR: 0:2: 'Function prototype' : only allowed at global scope \n");

  AtGlobalScope();
  ClearLog();
  // The instance name of a uniform block, which a function may not take over.
  Declare("block", Scalar(EbtUniformBuffer, EvqUniformBlockInstance));
  YYSTYPE header = Header("block", L(4));
  EXPECT_EQ(Log(), "ERROR: 0:4: 'block' : function name redefines an Uniform Buffer name \n");
  // The report does not stop the header: its record is built under the refused name, with no
  // parameters yet. The null node below shows that the poisoned pointer of the type's cell was
  // cleared.
  EXPECT_EQ(header.interm.function->getMangledName(), "block(");
  EXPECT_EQ(header.interm.node, nullptr);

  // The name is held as a global variable typed like the return type.
  ClearLog();
  Header("h", L(5));
  // The plain name h, without the parenthesis, is the entry that makes a later variable h a
  // redefinition.
  TSymbol* held = table->find(TString("h"));
  ASSERT_NE(held, nullptr);
  ASSERT_TRUE(held->isVariable());
  EXPECT_EQ(static_cast<TVariable*>(held)->getType().getBasicType(), EbtFloat);
  // The global qualifier sets the held name apart from the uniforms and outputs that a function
  // name may not redefine.
  EXPECT_EQ(static_cast<TVariable*>(held)->getType().getQualifier(), EvqGlobal);
  // A second header meets the variable held by the first and must accept it; without that,
  // repeated prototypes and overloads would be refused.
  Header("h", L(6));
  EXPECT_EQ(Log(), "");
}

}  // namespace
