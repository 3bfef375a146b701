// The qualifier and fully specified type actions: which qualifier each keyword
// gives in each stage, the types a qualifier admits, invariance and
// interpolation, precisions written before a type, and the array brackets of
// a type specifier; through the parser and on hand-built cells.
#include <cstring>
#include <string>

#include "action_fixture.h"
#include "decl_fixture.h"

namespace {

using namespace actiontest;
using decltest::DriverOptions;
using decltest::Parsed;

// One table row. A row that expects an error still states the qualifier and flags v ends up with,
// because these diagnostics do not stop v from being declared.
struct QualifierCase {
  int version;
  EShLanguage stage;
  const char* source;  // declares v
  const char* log;
  TQualifier qualifier;
  unsigned flags;  // of kInvariant, kFlat, kCentroid
};

// One bit each, so a row can combine them: kInvariant | kFlat is 3, which RunQualifierCases reads
// back as invariant and flat set and centroid clear.
constexpr unsigned kInvariant = 1, kFlat = 2, kCentroid = 4;

// Parses each row on its own, so v can be declared anew every time. The log is compared as a
// whole, so an extra, missing or reordered message fails the row. The checks are EXPECTs, so a
// failing row does not hide the rows after it.
void RunQualifierCases(const std::vector<QualifierCase>& cases) {
  for (const QualifierCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.version << " stage " << c.stage << ": " << c.source);
    Parsed p(c.source, c.version, c.stage);
    EXPECT_EQ(p.Log(), c.log);
    const TType& v = p.Var("v");
    EXPECT_EQ(v.getQualifier(), c.qualifier);
    // The mask result is turned into a bool before the comparison, since kFlat and kCentroid give
    // 2 and 4 rather than 1. All three flags are checked in every row, so a 0 in the table also
    // proves that no flag was set by accident.
    EXPECT_EQ(v.isInvariant(), (c.flags & kInvariant) != 0);
    EXPECT_EQ(v.isFlat(), (c.flags & kFlat) != 0);
    EXPECT_EQ(v.isCentroid(), (c.flags & kCentroid) != 0);
  }
}

constexpr EShLanguage V = EShLangVertex;
constexpr EShLanguage F = EShLangFragment;

// A misplaced or badly typed qualifier is reported but kept: attribute in a fragment shader still
// yields EvqAttribute. A plain "varying" depends on the stage, out of the vertex shader and into
// the fragment shader. A repeated modifier is reported once, at 'varying', and its flag stays set.
TEST(GrammarDeclQualifiers, Es100Qualifiers) {
  const char* flatPragma = "#pragma GL_TVX_flat_varying\n";
  RunQualifierCases({
      {100, V, "attribute vec4 v;", "", EvqAttribute, 0},
      {100, V, "attribute ivec2 v;", "ERROR: 0:1: 'attribute' : cannot be bool or int \n", EvqAttribute, 0},
      {100, V, "attribute bool v;", "ERROR: 0:1: 'attribute' : cannot be bool or int \n", EvqAttribute, 0},
      {100, V, "varying int v;", "ERROR: 0:1: 'varying' : cannot be bool or int \n", EvqVaryingOut, 0},
      {100, F, "varying bvec2 v;", "ERROR: 0:1: 'varying' : cannot be bool or int \n", EvqVaryingIn, 0},
      {100, F, "uniform int v;", "", EvqUniform, 0},
      {100, F, "const float v = 1.0;", "", EvqConst, 0},
      {100, F, "float v;", "", EvqGlobal, 0},
      {100, F, "attribute vec4 v;", "ERROR: 0:1: 'attribute' :  supported in vertex shaders only  \n", EvqAttribute, 0},
      {100, V, "varying vec4 v;", "", EvqVaryingOut, 0},
      {100, F, "varying vec4 v;", "", EvqVaryingIn, 0},
      {100, F, "invariant varying vec4 v;", "", EvqVaryingIn, kInvariant},
      // Without the pragma "flat" is reported but still makes a flat varying.
      {100, V, "flat varying vec4 v;", "ERROR: 0:1: '' : parse error (GL_TVX_flat_varying not enabled) \n",
       EvqVaryingOut, kFlat},
      {100, V, (std::string(flatPragma) + "flat varying vec4 v;").c_str(), "", EvqVaryingOut, kFlat},
      {100, V, (std::string(flatPragma) + "invariant flat varying vec4 v;").c_str(), "", EvqVaryingOut, kInvariant | kFlat},
      {100, V, (std::string(flatPragma) + "flat invariant varying vec4 v;").c_str(), "", EvqVaryingOut, kInvariant | kFlat},
      {100, V, "invariant invariant varying vec4 v;",
       "ERROR: 0:1: 'varying' :  multiple same type qualifiers not allowed\n", EvqVaryingOut, kInvariant},
      {100, V, (std::string(flatPragma) + "flat flat varying vec4 v;").c_str(),
       "ERROR: 0:2: 'varying' :  multiple same type qualifiers not allowed\n", EvqVaryingOut, kFlat},
  });
}

// The stage decides what "in" and "out" mean, but "centroid in" gives EvqVaryingIn even in a
// vertex shader, where a plain "in" gives EvqAttribute. Messages name the resulting kind,
// 'attribute' or 'varying', not the keyword written.
TEST(GrammarDeclQualifiers, Es300Qualifiers) {
  // Where invariant is refused its flag is dropped, while flat written beside it survives, as in
  // "invariant flat in int v". The bool test comes before the flat test, so a bool fragment input
  // gets one message, not two. The two vertex messages for a refused invariant differ in the
  // quotes around the word; they are separate texts and must be matched exactly.
  RunQualifierCases({
      {300, V, "in vec4 v;", "", EvqAttribute, 0},
      {300, F, "in vec4 v;", "", EvqVaryingIn, 0},
      {300, V, "out vec4 v;", "", EvqVaryingOut, 0},
      {300, F, "out vec4 v;", "", EvqFragOut, 0},
      {300, V, "centroid in vec4 v;", "", EvqVaryingIn, kCentroid},
      {300, F, "centroid in vec4 v;", "", EvqVaryingIn, kCentroid},
      {300, V, "centroid out vec4 v;", "", EvqVaryingOut, kCentroid},
      {300, V, "smooth out vec4 v;", "", EvqVaryingOut, 0},
      {300, V, "out int v;", "ERROR: 0:1: 'varying' : must be declared flat \n", EvqVaryingOut, 0},
      {300, V, "out uvec2 v;", "ERROR: 0:1: 'varying' : must be declared flat \n", EvqVaryingOut, 0},
      {300, V, "flat out int v;", "", EvqVaryingOut, kFlat},
      {300, V, "invariant flat out int v;", "", EvqVaryingOut, kInvariant | kFlat},
      {300, V, "invariant out vec4 v;", "", EvqVaryingOut, kInvariant},
      {300, F, "flat in int v;", "", EvqVaryingIn, kFlat},
      {300, F, "in int v;", "ERROR: 0:1: 'varying' : must be declared flat \n", EvqVaryingIn, 0},
      {300, F, "in bool v;", "ERROR: 0:1: 'varying' : cannot be bool \n", EvqVaryingIn, 0},
      {300, V, "in bool v;", "ERROR: 0:1: 'attribute' : cannot be bool \n", EvqAttribute, 0},
      // Integer vertex inputs and fragment outputs need no flat.
      {300, V, "in ivec2 v;", "", EvqAttribute, 0},
      {300, F, "out uvec4 v;", "", EvqFragOut, 0},
      {300, F, "invariant uniform float v;",
       "ERROR: 0:1: '' : 'invariant' is not legal type-qualifer for Uniforms in ES 3.0 \n", EvqUniform, 0},
      {300, F, "invariant in vec4 v;", "ERROR: 0:1: '' : 'invariant' cannot be used together with 'in' \n",
       EvqVaryingIn, 0},
      {300, F, "invariant flat in int v;", "ERROR: 0:1: '' : 'invariant' cannot be used together with 'in' \n",
       EvqVaryingIn, kFlat},
      {300, V, "invariant in vec4 v;",
       "ERROR: 0:1: '' : invariant is not legal type-qualifer for the Attributes in ES 3.0 \n", EvqAttribute, 0},
      {300, V, "invariant smooth in vec4 v;",
       "ERROR: 0:1: '' : 'invariant' is not legal type-qualifer for the Attributes in ES 3.0 \n", EvqAttribute, 0},
      {300, F, "invariant const float v = 1.0;", "", EvqConst, kInvariant},
      // An interpolation keyword alone gives a temporary.
      {300, F, "flat float v;", "", EvqTemporary, kFlat},
      {300, F, "smooth float v;", "", EvqTemporary, 0},
  });
}

// The precision a declared variable computes at and the default precision it
// keeps, by grammar, stage and the driver's force switch.
TEST(GrammarDeclQualifiers, DeclaredPrecisions) {
  // Each row expects two values that can differ. In an ES 3.00 vertex shader "lowp int v" computes
  // at high but keeps low as its default precision. The force switch raises the computing
  // precision to high in both grammars; in the forced fragment rows the default precision stays
  // medium in ES 1.00 but becomes high in ES 3.00.
  const struct {
    int version;
    EShLanguage stage;
    bool force;
    const char* source;  // declares v
    TPrecision precision, defaultPrecision;
  } cases[] = {
      {100, F, false, "lowp float v;", EbpMedium, EbpMedium},
      {100, F, false, "mediump float v;", EbpMedium, EbpMedium},
      {100, F, false, "highp float v;", EbpHigh, EbpHigh},
      {100, F, false, "float v;", EbpMedium, EbpMedium},
      // A written precision computes at the default fragment precision in
      // every stage.
      {100, V, false, "lowp float v;", EbpMedium, EbpMedium},
      {100, V, false, "float v;", EbpHigh, EbpHigh},
      {100, F, true, "lowp float v;", EbpHigh, EbpMedium},
      {100, F, true, "precision mediump float;\nfloat v;", EbpHigh, EbpMedium},
      {100, V, false, "precision mediump int;\nbool v;", EbpMedium, EbpMedium},
      {100, V, false, "precision mediump int;\nbvec3 v;", EbpMedium, EbpMedium},
      {100, V, false, "precision mediump int;\nvec3 v;", EbpHigh, EbpHigh},
      {300, F, false, "lowp float v;", EbpLow, EbpLow},
      {300, F, false, "highp int v;", EbpHigh, EbpHigh},
      {300, F, false, "float v;", EbpMedium, EbpHigh},
      {300, F, false, "precision lowp int;\nbool v;", EbpLow, EbpHigh},
      {300, F, false, "precision lowp int;\nint v;", EbpLow, EbpLow},
      {300, V, false, "lowp int v;", EbpHigh, EbpLow},
      {300, V, false, "mediump vec2 v;", EbpHigh, EbpMedium},
      {300, F, true, "precision mediump float;\nfloat v;", EbpHigh, EbpHigh},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.version << " stage " << c.stage << " force " << c.force << ": "
                                      << c.source);
    // The force switch goes in through the driver options, so the same source can be tried with
    // and without it, as "lowp float v" is in ES 1.00: medium without it, high with it.
    Parsed p(c.source, c.version, c.stage, DriverOptions(c.force));
    EXPECT_EQ(p.Log(), "");
    EXPECT_EQ(p.Var("v").getPrecision(), c.precision);
    EXPECT_EQ(p.Var("v").getDefPrecision(), c.defaultPrecision);
  }
}

// Brackets after a type make an array type; a declarator cannot add its own.
TEST(GrammarDeclQualifiers, ArrayTypes) {
  // In the arrays of arrays row the second line declares v again as a plain float. The log holds
  // only the one error and no redefinition, which shows that the refused declarator left no v
  // behind; the size 0 expected there belongs to the second declaration.
  const struct {
    int version;
    const char* source;  // declares v
    const char* log;
    int arraySize;  // 0: not an array
  } cases[] = {
      {100, "float[3] v;", "", 3},
      {100, "highp vec2[2] v;", "", 2},
      {100, "float[3] v[2];\nfloat v;", "ERROR: 0:1: 'array of float' : cannot declare arrays of arrays \n", 0},
      {300, "float[4] v;", "", 4},
      // A size refused as not positive gives an array of one, never one of
      // size 0 or below.
      {100, "float[0] v;", "ERROR: 0:1: '' : array size must be a positive integer \n", 1},
      {300, "float[-2] v;", "ERROR: 0:1: '' : array size must be a positive integer \n", 1},
      {100, "float[2.0] v;", "ERROR: 0:1: '' : array size must be an integer expression \n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    Parsed p(c.source, c.version);
    EXPECT_EQ(p.Log(), c.log);
    // Both getters are checked because a refused size still has to leave an array: "float[0] v"
    // must be an array of size 1, whereas a plain float must report no array and size 0.
    EXPECT_EQ(p.Var("v").isArray(), c.arraySize != 0);
    EXPECT_EQ(p.Var("v").getArraySize(), c.arraySize);
  }
}

// Runs single grammar actions on hand-built cells instead of parsing a source, so a test can set
// scope, stage and cell contents that a whole shader would not easily reach.
class GrammarDeclQualifierActions : public ActionTest {
 protected:
  // Reduces a rule of one keyword. The cell carries only a line, so everything else in the result
  // comes from the action and the configured context.
  YYSTYPE Qualifier(Action action, int line = L(2)) { return Reduce(action, {Cell(line)}); }
  // fully_specified_type : type_qualifier type_specifier
  TPublicType Qualified(const YYSTYPE& qualifier, TBasicType type, int size = 1, int line = L(3)) {
    // The specifier sits on another line than the qualifier, so the line in a message tells which
    // of the two cells was used.
    YYSTYPE specifier = Cell(line);
    specifier.interm.type = Public(type, size, line);
    // Public leaves the precision unset, as MissingPrecision relies on; filling it in here keeps
    // that report out of the tests that use this helper.
    specifier.interm.type.precision = EbpHigh;
    return Reduce(ActQualifiedType, {qualifier, specifier}).interm.type;
  }
};

// Storage qualifiers belong to global scope; a qualifier can report both its
// stage and its scope.
TEST_F(GrammarDeclQualifierActions, ScopeChecks) {
  // The expected texts also fix the order of messages: for attribute in a fragment shader the
  // stage error comes before the scope error. Const is the control row, allowed in any scope.
  const struct {
    TGrammar grammar;
    Action action;
    int keywords;  // the cells of the rule
    const char* log;
  } cases[] = {
      {EGrammarEs100, ActAttributeQualifier, 1,
       "ERROR: 0:2: 'attribute' :  supported in vertex shaders only  \n"
       "ERROR: 0:2: 'attribute' : only allowed at global scope \n"},
      {EGrammarEs100, ActVaryingQualifier, 1, "ERROR: 0:2: 'varying' : only allowed at global scope \n"},
      {EGrammarEs100, ActUniformQualifier, 1, "ERROR: 0:2: 'uniform' : only allowed at global scope \n"},
      {EGrammarEs300, ActUniformQualifier, 1, "ERROR: 0:2: 'uniform' : only allowed at global scope \n"},
      {EGrammarEs300, ActInQualifier, 1, "ERROR: 0:2: 'in' : only allowed at global scope \n"},
      {EGrammarEs300, ActOutQualifier, 1, "ERROR: 0:2: 'out' : only allowed at global scope \n"},
      // "centroid" "in" / "out": reported at the second keyword.
      {EGrammarEs300, ActCentroidInQualifier, 2, "ERROR: 0:3: 'varying' : only allowed at global scope \n"},
      {EGrammarEs300, ActCentroidOutQualifier, 2, "ERROR: 0:3: 'varying' : only allowed at global scope \n"},
      {EGrammarEs300, ActConstQualifier, 1, ""},
  };
  for (const auto& c : cases) {
    // AtGlobalScope is deliberately not called after Configure, unlike in the tests below; calling
    // it would make the scope errors expected here vanish.
    Configure(c.grammar, EShLangFragment);
    ClearLog();
    std::vector<YYSTYPE> cells = {Cell(L(2))};
    if (c.keywords == 2) cells.push_back(Cell(L(3)));
    Reduce(c.action, cells);
    EXPECT_EQ(Log(), c.log);
  }
  // The ES 1.00 modified varying forms check at "varying".
  Configure(EGrammarEs100, EShLangVertex);
  ClearLog();
  YYSTYPE invariant = Qualifier(ActInvariantModifier, L(4));
  const TPublicType q = Reduce(ActModifiedVarying, {invariant, Cell(L(5))}).interm.type;
  EXPECT_EQ(Log(), "ERROR: 0:5: 'varying' : only allowed at global scope \n");
  // The error does not spoil the value: the reduction still gives a vertex output that carries the
  // invariant flag from the first cell.
  EXPECT_EQ(q.qualifier, static_cast<unsigned>(EvqVaryingOut));
  EXPECT_EQ(q.invariant, 1u);
}

// A matrix layout is refused on a plain uniform (a block takes it).
TEST_F(GrammarDeclQualifierActions, MatrixLayoutOnAUniform) {
  // The report needs both conditions. A uniform with only std140 passes, and so does a row-major
  // layout on a qualifier that is not uniform.
  const struct {
    TQualifier qualifier;
    unsigned matrixLayout, blockLayout;
    bool reported;
  } cases[] = {
      {EvqUniform, EmlRowMajor, 0, true},   {EvqUniform, EmlColumnMajor, 0, true},
      {EvqUniform, EmlNone, EblStd140, false}, {EvqGlobal, EmlRowMajor, 0, false},
  };
  Configure(EGrammarEs300, EShLangVertex);
  AtGlobalScope();
  for (const auto& c : cases) {
    ClearLog();
    YYSTYPE q = Qualifier(c.qualifier == EvqUniform ? ActUniformQualifier : ActConstQualifier, L(1));
    // The keyword rule only supplies a well-formed cell; the fields under test are then written by
    // hand. The EvqGlobal row, for instance, starts from the const action and has its qualifier
    // replaced.
    q.interm.type.qualifier = c.qualifier;
    q.interm.type.matrixLayout = c.matrixLayout;
    q.interm.type.blockLayout = c.blockLayout;
    // Any value other than -1 would do, because -1 is what a qualifier without a location reads; 2
    // shows that the location was really carried over.
    q.interm.type.location = 2;
    const TPublicType t = Qualified(q, EbtFloat, 4, L(6));
    EXPECT_EQ(Log(), c.reported ? "ERROR: 0:6: 'uniform' : Layout qualifier cannot be used with  \n" : "");
    // The layouts and the location come with the qualifier.
    EXPECT_EQ(t.matrixLayout, c.matrixLayout);
    EXPECT_EQ(t.blockLayout, c.blockLayout);
    EXPECT_EQ(t.location, 2);
  }
}

// An interpolation keyword alone gives a complete value: whatever the cell
// held before, the declaration reads a temporary without location or layouts.
TEST_F(GrammarDeclQualifierActions, InterpolationKeywordAloneIsDefined) {
  // Both scopes are tried because, unlike the storage qualifiers in ScopeChecks, an interpolation
  // keyword must log nothing inside a function either.
  for (bool global : {true, false}) {
    for (Action keyword : {ActFlatModifier, ActSmoothModifier}) {
      Configure(EGrammarEs300, EShLangFragment);
      if (global) AtGlobalScope();
      YYSTYPE token = Cell(L(4));
      // Fills the cell with non-zero garbage, so that a field the actions forget to set tends to
      // show up as a wrong value instead of passing as a lucky zero.
      std::memset(&token.interm.type, 0xa5, sizeof token.interm.type);
      YYSTYPE flags = Reduce(keyword, {token});
      // The value passes through three reductions in grammar order: the keyword gives the flags,
      // this rule turns them into a full qualifier, and Qualified joins it to the float specifier.
      YYSTYPE qualifier = Reduce(ActInterpolationOnly, {flags});
      const TPublicType t = Qualified(qualifier, EbtFloat);
      EXPECT_EQ(t.qualifier, static_cast<unsigned>(EvqTemporary));
      EXPECT_EQ(t.location, -1);
      EXPECT_EQ(t.layout, 0u);
      EXPECT_EQ(t.blockLayout, 0u);
      EXPECT_EQ(t.matrixLayout, 0u);
      EXPECT_EQ(t.centroid, 0u);
      EXPECT_EQ(t.invariant, 0u);
      EXPECT_EQ(t.flat, keyword == ActFlatModifier ? 1u : 0u);
      EXPECT_EQ(t.type, static_cast<unsigned>(EbtFloat));
      EXPECT_EQ(Log(), "");
    }
  }
}

// A uniform's own precision: high when either switch forces it, else the
// scope's float default; its default precision as the grammar reads it.
TEST_F(GrammarDeclQualifierActions, UniformPrecisions) {
  // The precisions are raw numbers: 1 is the EbpLow put on the stack below, 3 the forced high.
  // Only the force switch in ES 3.00 also raises the default precision; the sampler switch leaves
  // it at 1 in both grammars.
  const struct {
    TGrammar grammar;
    bool force, samplerHigh;
    unsigned precision, defaultPrecision;
  } cases[] = {
      {EGrammarEs100, false, false, 1, 1}, {EGrammarEs100, true, false, 3, 1}, {EGrammarEs100, false, true, 3, 1},
      {EGrammarEs300, false, false, 1, 1}, {EGrammarEs300, true, false, 3, 3}, {EGrammarEs300, false, true, 3, 1},
  };
  for (const auto& c : cases) {
    Configure(c.grammar, EShLangFragment, DriverOptions(c.force, c.samplerHigh));
    AtGlobalScope();
    // Set after Configure and AtGlobalScope so that neither can replace it. Low is distinct from
    // the forced high, which lets a row show where its precision came from.
    context->floatPrecisionStack.back() = EbpLow;
    const TPublicType u = Qualifier(ActUniformQualifier).interm.type;
    EXPECT_EQ(u.qualifier, static_cast<unsigned>(EvqUniform));
    EXPECT_EQ(u.precision, c.precision) << c.grammar << c.force << c.samplerHigh;
    EXPECT_EQ(u.defaultPrecision, c.defaultPrecision) << c.grammar << c.force << c.samplerHigh;
  }
}

// A missing precision with no default is reported for float and int.
TEST_F(GrammarDeclQualifierActions, MissingPrecision) {
  // Removes only the float default, which is why the same reduction fails for a float here and
  // passes for an int below.
  context->floatPrecisionStack.back() = EbpUndefined;
  YYSTYPE specifier = Cell(L(7));
  specifier.interm.type = Public(EbtFloat, 1, 7);
  Reduce(ActFullySpecifiedType, {specifier});
  EXPECT_EQ(Log(),
            "ERROR: 0:7: 'declaration' : either a default precision should be defined or a precision qualifier "
            "should be used \n");
  ClearLog();
  specifier.interm.type = Public(EbtInt, 1, 7);  // the int default is still set
  Reduce(ActFullySpecifiedType, {specifier});
  // The float default is still undefined at this point, so it is the specifier's own precision
  // that keeps this float from being reported.
  specifier.interm.type = Public(EbtFloat, 1, 7);
  specifier.interm.type.precision = EbpLow;
  Reduce(ActFullySpecifiedType, {specifier});
  // The log has collected since the last ClearLog, so this one check covers both the int and the
  // lowp float.
  EXPECT_EQ(Log(), "");
}

}  // namespace
