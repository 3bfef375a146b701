// Swizzle and matrix field parsing, and the checks on declarations, including
// the declaration of plain and array variables.
#include <string>
#include <vector>

#include "tests/frontend_parse/parse_fixture.h"

namespace parsetest {
namespace {

using FieldTest = ParseTest;

// Each row hands one selector to parseVectorFields with a given vector size. The letters come from
// three sets, xyzw, rgba and stpq, and each maps to its position in its own set, so "qpts" gives
// 3, 2, 1, 0. Repeats are accepted here ("yy"), because a swizzle that is read may name a
// component twice. The l-value check is what refuses repeats when it is written.
TEST_F(FieldTest, VectorFields) {
  struct Case {
    const char* text;
    int vecSize;
    const char* message;  // empty: valid
    // Component index for each letter, in the order written. Failing rows leave it empty because
    // their offsets are not compared.
    std::vector<int> offsets;
  };
  // The range rows turn on the vector size. "z" is offset 2, which a 2-component vector lacks, and
  // the "a" of "rgba" is offset 3, one past the end of a 3-component vector. "xyzwx" has five
  // known letters from one set, so its length alone gets it refused.
  const Case cases[] = {
      {"xyzw", 4, "", {0, 1, 2, 3}},
      {"bgra", 4, "", {2, 1, 0, 3}},
      {"qpts", 4, "", {3, 2, 1, 0}},
      {"yy", 2, "", {1, 1}},
      {"xyzwx", 4, "illegal vector field selection", {}},
      {"xr", 4, "illegal - vector component fields not from the same set", {}},
      // A set change is found before an unknown letter.
      {"xkr", 4, "illegal - vector component fields not from the same set", {}},
      {"xk", 4, "illegal vector field selection", {}},
      {"z", 2, "vector field selection out of range", {}},
      {"rgba", 3, "vector field selection out of range", {}},
  };
  for (const Case& k : cases) {
    ClearLog();
    TVectorFields fields{};
    const bool valid = context->parseVectorFields(TString(k.text), k.vecSize, fields, Loc(0, 3));
    EXPECT_EQ(valid, *k.message == '\0') << k.text;
    if (*k.message) {
      // A failing row must log exactly one line. The space before the newline belongs to the
      // message format, so it has to stay in the expected text.
      EXPECT_EQ(Log(), std::string("ERROR: 0:3: '") + k.text + "' : " + k.message + " \n") << k.text;
      continue;
    }
    EXPECT_EQ(Log(), "") << k.text;
    // This has to be an ASSERT: the loop below indexes k.offsets up to fields.num, and a larger
    // num would read past the end of the vector. A failure here leaves the whole test, so the
    // remaining rows are not run.
    ASSERT_EQ(fields.num, static_cast<int>(k.offsets.size())) << k.text;
    for (int i = 0; i < fields.num; ++i) EXPECT_EQ(fields.offsets[i], k.offsets[i]) << k.text << i;
  }
}

// A matrix selector has two characters, row first and column second, with an underscore standing
// for all of that dimension. "21" is thus row 2, column 1, and "1_" is the whole of row 1 with the
// column left at -1.
TEST_F(FieldTest, MatrixFields) {
  struct Case {
    const char* text;
    int matSize;
    const char* message;  // empty: valid
    // These and the row and column below are compared for failing rows too, so they pin down what
    // the parser leaves behind after an error.
    bool wholeRow, wholeCol;
    int row, col;
  };
  // The two kinds of failure leave different results. An out-of-range selector keeps what was
  // parsed, so "_2" on a 2x2 matrix still yields column 2. An illegal character or length leaves
  // both flags false and both indexes at -1. The digit 4 counts as an illegal character, not as
  // out of range, even for size 4.
  const Case cases[] = {
      {"1_", 2, "", true, false, 1, -1},
      {"_0", 2, "", false, true, -1, 0},
      {"21", 3, "", false, false, 2, 1},
      {"_2", 2, "matrix field selection out of range", false, true, -1, 2},
      {"22", 2, "matrix field selection out of range", false, false, 2, 2},
      {"4_", 4, "illegal matrix field selection", false, false, -1, -1},
      {"ab", 4, "illegal matrix field selection", false, false, -1, -1},
      {"__", 4, "illegal matrix field selection", false, false, -1, -1},
      {"1_2", 4, "illegal length of matrix field selection", false, false, -1, -1},
      {"1", 4, "illegal length of matrix field selection", false, false, -1, -1},
  };
  for (const Case& k : cases) {
    ClearLog();
    // No row expects this combination of values, so a path through the parser that returned
    // without resetting the fields would be noticed.
    TMatrixFields fields{true, true, 9, 9};
    const bool valid = context->parseMatrixFields(TString(k.text), k.matSize, fields, Loc(0, 4));
    EXPECT_EQ(valid, *k.message == '\0') << k.text;
    EXPECT_EQ(Log(), *k.message ? std::string("ERROR: 0:4: '") + k.text + "' : " + k.message + " \n" : "")
        << k.text;
    EXPECT_EQ(fields.wholeRow, k.wholeRow) << k.text;
    EXPECT_EQ(fields.wholeCol, k.wholeCol) << k.text;
    EXPECT_EQ(fields.row, k.row) << k.text;
    EXPECT_EQ(fields.col, k.col) << k.text;
  }
}

// Fixture for the checks that read or fill the symbol table. Its tests use the table and context
// of ParseTest, and a test calls EnterFunction at the point where the following declarations
// should count as local.
class DeclarationTest : public ParseTest {
 protected:
  // Opens a function scope (a third level).
  void EnterFunction() { table->push(); }
  // Answers null both for an unknown name and for a symbol that is not a variable. The isVariable
  // test guards the static_cast, so it must stay in front of it.
  TVariable* Find(const char* name) {
    TSymbol* s = table->find(TString(name));
    return s != nullptr && s->isVariable() ? static_cast<TVariable*>(s) : nullptr;
  }
};

// The check answers true when it has reported an error, as the other checks in this file do. Each
// row gets its own context because the double underscore rule is set through the compiler options.
TEST_F(DeclarationTest, ReservedNames) {
  struct Case {
    const char* name;
    bool local;
    // The gl_x rows at global scope fail with this flag on and off, so it makes no difference to
    // the outcome there.
    bool alwaysCheck;
    bool allowDoubleUnderscore;
    bool fails;
  };
  // "a_b_c" and "g_l" are near misses: the first has underscores that are not adjacent, and the
  // second has the right letters without the gl_ prefix. "__" shows that two underscores are
  // enough with no other characters around them.
  const Case cases[] = {
      // Names a shader declares are checked at global scope as well as in
      // functions.
      {"gl_x", true, false, false, true},
      {"gl_x", false, false, false, true},
      {"gl_x", false, true, false, true},
      {"a__b", true, false, false, true},
      {"a__b", true, false, true, false},
      {"a__b", false, false, false, true},
      {"a__b", false, false, true, false},
      {"__", true, false, false, true},
      {"a_b_c", true, false, false, false},
      {"g_l", true, false, false, false},
      // The gl_ rule does not depend on double underscores being allowed.
      {"gl__x", true, false, true, true},
  };
  for (const Case& k : cases) {
    ClearLog();
    TCompilerOptions o;
    o.allowDoubleUnderscore = k.allowDoubleUnderscore ? 1 : 0;
    // The check below goes through the context returned here, since that is the one given this
    // row's options.
    TParseContext* c = MakeContext(EShLangFragment, o);
    if (k.local) table->push();
    EXPECT_EQ(c->reservedErrorCheck(Loc(0, 2), TString(k.name), k.alwaysCheck), k.fails) << k.name;
    // Balances the push above, so that a local row does not leave an extra scope open for what
    // follows.
    if (k.local) table->pop();
    EXPECT_EQ(Log(), k.fails ? std::string("ERROR: 0:2: '") + k.name + "' : reserved built-in name \n" : "")
        << k.name;
  }
}

// Every call has its own line number, so the list at the end shows which calls reported something.
// The numbers missing from it, 1, 3 and 5, belong to the calls that must stay silent.
TEST_F(DeclarationTest, SmallChecks) {
  EXPECT_FALSE(context->globalErrorCheck(Loc(0, 1), true, "precision"));
  EXPECT_TRUE(context->globalErrorCheck(Loc(0, 2), false, "precision"));
  EXPECT_FALSE(context->voidErrorCheck(Loc(0, 3), TString("v"), Public(EbtFloat)));
  EXPECT_TRUE(context->voidErrorCheck(Loc(0, 4), TString("v"), Public(EbtVoid)));
  EXPECT_FALSE(context->boolErrorCheck(Loc(0, 5), Public(EbtBool)));
  EXPECT_TRUE(context->boolErrorCheck(Loc(0, 6), Public(EbtBool, 2)));
  TPublicType boolArray = Public(EbtBool);
  // The basic type and size are those of a plain bool here, so the array flag alone makes the next
  // check fail.
  boolArray.array = 1;
  EXPECT_TRUE(context->boolErrorCheck(Loc(0, 7), boolArray));
  EXPECT_TRUE(context->boolErrorCheck(Loc(0, 8), Public(EbtInt)));
  EXPECT_FALSE(context->insertBuiltInArrayAtGlobalLevel());
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "ERROR: 0:2: 'precision' : only allowed at global scope ",
                         "ERROR: 0:4: 'v' : illegal use of type 'void' ",
                         "ERROR: 0:6: '' : boolean expression expected ",
                         "ERROR: 0:7: '' : boolean expression expected ",
                         "ERROR: 0:8: '' : boolean expression expected ",
                     }));
}

// Covers the search for samplers inside structures and the two qualifier checks that depend on it
// or on the structure itself.
TEST_F(DeclarationTest, SamplerAndStructureQualifiers) {
  TType withSampler = Struct("T", {{"s", Scalar(EbtSampler2D)}});
  // The sampler sits two levels down, in O.t.s, so finding it requires the search to descend into
  // nested structures.
  TType outer = Struct("O", {{"f", Scalar(EbtFloat)}, {"t", withSampler}});
  TType plain = Struct("P", {{"f", Scalar(EbtFloat)}});
  EXPECT_TRUE(context->containsSampler(outer));
  EXPECT_FALSE(context->containsSampler(plain));
  EXPECT_TRUE(context->containsSampler(Scalar(EbtSamplerExternalYV12)));

  TPublicType nested = Public(EbtStruct, 1, EvqTemporary);
  // structType is a pointer to the local TType, which must therefore outlive the checks that use
  // this public type.
  nested.structType = &outer;
  TPublicType sampler = Public(EbtSamplerCube, 1, EvqTemporary);
  TPublicType uniformSampler = Public(EbtSamplerCube, 1, EvqUniform);
  TPublicType plainStruct = Public(EbtStruct, 1, EvqVaryingOut);
  plainStruct.structType = &plain;
  TPublicType attributeStruct = Public(EbtStruct, 1, EvqAttribute);
  attributeStruct.structType = &plain;
  TPublicType outputStruct = Public(EbtStruct, 1, EvqFragOut);
  outputStruct.structType = &plain;

  // A sampler is reported under its own type name. For a structure holding one, the token becomes
  // 'structure' and the caller's reason is followed by an explanation in parentheses.
  EXPECT_TRUE(context->samplerErrorCheck(Loc(0, 1), sampler, "reason"));
  EXPECT_TRUE(context->samplerErrorCheck(Loc(0, 2), nested, "reason"));
  EXPECT_FALSE(context->samplerErrorCheck(Loc(0, 3), plainStruct, "reason"));
  EXPECT_TRUE(context->structQualifierErrorCheck(Loc(0, 4), sampler, false));
  // The same samplerCube type that was refused as a temporary passes as a uniform.
  EXPECT_FALSE(context->structQualifierErrorCheck(Loc(0, 5), uniformSampler, false));
  EXPECT_FALSE(context->structQualifierErrorCheck(Loc(0, 6), plainStruct, false));
  // Same varying structure as in the call before, with only the last argument changed: false
  // accepts a structure as a varying and true refuses it. Attribute and fragment output structures
  // are refused even with false.
  EXPECT_TRUE(context->structQualifierErrorCheck(Loc(0, 7), plainStruct, true));
  EXPECT_TRUE(context->structQualifierErrorCheck(Loc(0, 8), attributeStruct, false));
  EXPECT_TRUE(context->structQualifierErrorCheck(Loc(0, 9), outputStruct, false));
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "ERROR: 0:1: 'samplerCube' : reason ",
                         "ERROR: 0:2: 'structure' : reason (structure contains a sampler)",
                         "ERROR: 0:4: 'samplerCube' : samplers must be uniform ",
                         "ERROR: 0:7: 'varying' : cannot be used with a structure ",
                         "ERROR: 0:8: 'attribute' : cannot be used with a structure ",
                         "ERROR: 0:9: 'fragout' : cannot be used with a structure ",
                     }));
}

// Covers two separate checks on function parameters: whether a sampler may be passed in that
// direction, and how the two qualifiers written on a parameter combine into one.
TEST_F(DeclarationTest, ParameterChecks) {
  EXPECT_TRUE(context->parameterSamplerErrorCheck(Loc(0, 1), EvqOut, Scalar(EbtSampler2D)));
  EXPECT_TRUE(context->parameterSamplerErrorCheck(Loc(0, 2), EvqInOut, Scalar(EbtISampler3D)));
  EXPECT_FALSE(context->parameterSamplerErrorCheck(Loc(0, 3), EvqIn, Scalar(EbtSampler2D)));
  // A sampler inside a structure is not looked for by this check. It considers the basic type of
  // the parameter itself, so an out structure with a sampler member passes without a message.
  EXPECT_FALSE(context->parameterSamplerErrorCheck(Loc(0, 4), EvqOut, Struct("T", {{"s", Scalar(EbtSampler2D)}})));

  struct Case {
    TQualifier qualifier;
    TQualifier paramQualifier;
    bool fails;
    TQualifier result;  // the type's qualifier afterwards
  };
  // On success the parameter qualifier is stored in the type, except that const with in becomes
  // EvqConstReadOnly. A refused combination leaves the type's qualifier as it was, which here
  // means EvqGlobal.
  const Case cases[] = {
      {EvqTemporary, EvqIn, false, EvqIn},
      {EvqTemporary, EvqOut, false, EvqOut},
      {EvqTemporary, EvqInOut, false, EvqInOut},
      {EvqConst, EvqIn, false, EvqConstReadOnly},
      {EvqConst, EvqOut, true, EvqGlobal},
      {EvqUniform, EvqIn, true, EvqGlobal},
  };
  for (const Case& k : cases) {
    // No accepted row results in EvqGlobal, so finding it afterwards proves that the type was not
    // touched.
    TType t = Scalar(EbtFloat, EvqGlobal);
    EXPECT_EQ(context->paramErrorCheck(Loc(0, 5), k.qualifier, k.paramQualifier, &t), k.fails);
    EXPECT_EQ(t.getQualifier(), k.result);
  }
  // All rows of the table report at 0:5, so the last two entries are told apart by their order,
  // which follows the order of the rows.
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "ERROR: 0:1: 'sampler2D' : samplers cannot be output parameters ",
                         "ERROR: 0:2: 'isampler3D' : samplers cannot be output parameters ",
                         "ERROR: 0:5: 'const' : qualifier not allowed with  out",
                         "ERROR: 0:5: 'uniform' : qualifier not allowed on function parameter ",
                     }));
}

// The check compares the qualifiers already collected with the new ones. Repeating flat and mixing
// smooth with flat are errors, while adding invariant to a type without qualifiers is accepted.
TEST_F(DeclarationTest, InterpolationQualifiers) {
  TPublicType plain = Public(EbtFloat);
  TPublicType flat = Public(EbtFloat);
  flat.flat = 1;
  TPublicType invariant = Public(EbtFloat);
  invariant.invariant = 1;
  EXPECT_TRUE(context->varyingTypeQualifierErrorCheck(Loc(0, 1), "flat", flat, flat));
  EXPECT_TRUE(context->varyingTypeQualifierErrorCheck(Loc(0, 2), "smooth", plain, flat));
  EXPECT_FALSE(context->varyingTypeQualifierErrorCheck(Loc(0, 3), "invariant", plain, invariant));
  // These two messages have two spaces after the colon and none at the end, unlike most others
  // here. The comparison is exact, so the spacing matters.
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "ERROR: 0:1: 'flat' :  multiple same type qualifiers not allowed",
                         "ERROR: 0:2: 'smooth' :  smooth and flat are mutually exclusive type qualifiers",
                     }));
}

// Each row passes a size expression and checks three things: the result, the size written to the
// output argument, and the log.
TEST_F(DeclarationTest, ArraySizes) {
  struct Case {
    const char* name;
    TIntermTyped* expression;
    bool fails;
    // Checked after failures as well. A constant integer that is not positive is still passed out,
    // while a wrong type, a non-constant or an oversized value gives 1, so that the caller has a
    // usable size to go on with.
    int size;
    const char* message;
  };
  constUnion* big = new constUnion[1];
  // The value is above the largest signed int, 2147483647. Read as an int it becomes 3000000000 -
  // 4294967296 = -1294967296, which is why this row fails as not positive and not as too large.
  big->setUConst(3000000000u);
  // 32767 is the last size accepted and 32768 the first one refused. 65537 has a row because its
  // low 16 bits are 1: a test made after the value was cut to 16 bits would let it through as size
  // 1.
  const Case cases[] = {
      {"4", Ints({4}), false, 4, ""},
      {"4u", intermediate->addConstantUnion(big, Scalar(EbtUInt, EvqConst), 0), true, -1294967296,
       "array size must be a positive integer"},
      {"32767", Ints({32767}), false, 32767, ""},
      {"0", Ints({0}), true, 0, "array size must be a positive integer"},
      {"-1", Ints({-1}), true, -1, "array size must be a positive integer"},
      {"1.0", Floats({1.0f}), true, 1, "array size must be an integer expression"},
      {"x", Sym("x", Scalar(EbtInt)), true, 1, "array size must be a constant expression"},
      // Sizes the 16-bit size field of a public type cannot hold.
      {"32768", Ints({32768}), true, 1, "array size too large"},
      {"40000", Ints({40000}), true, 1, "array size too large"},
      {"65537", Ints({65537}), true, 1, "array size too large"},
  };
  for (const Case& k : cases) {
    ClearLog();
    // No row expects 77, so a path that left the output argument unset would show up.
    int size = 77;
    EXPECT_EQ(context->arraySizeErrorCheck(Loc(0, 6), k.expression, size), k.fails) << k.name;
    EXPECT_EQ(size, k.size) << k.name;
    EXPECT_EQ(Log(), *k.message ? std::string("ERROR: 0:6: '' : ") + k.message + " \n" : "") << k.name;
  }
}

// Two independent questions are asked about an element type: whether its qualifier permits arrays,
// and whether it is an array already. Of the qualifiers tried here attribute is refused, while
// const and uniform pass.
TEST_F(DeclarationTest, ArrayQualifierAndTypeChecks) {
  TPublicType attribute = Public(EbtFloat, 4, EvqAttribute);
  TPublicType constant = Public(EbtFloat, 1, EvqConst);
  TPublicType uniform = Public(EbtFloat, 1, EvqUniform);
  TPublicType already = Public(EbtFloat, 2, EvqUniform);
  // With its array flag set, this type stands for an element that is itself an array of 3, so
  // declaring an array of it would give an array of arrays.
  already.array = 1;
  already.arraySize = 3;
  EXPECT_TRUE(context->arrayQualifierErrorCheck(Loc(0, 1), attribute));
  EXPECT_FALSE(context->arrayQualifierErrorCheck(Loc(0, 2), constant));
  EXPECT_FALSE(context->arrayQualifierErrorCheck(Loc(0, 3), uniform));
  EXPECT_FALSE(context->arrayTypeErrorCheck(Loc(0, 4), uniform));
  EXPECT_TRUE(context->arrayTypeErrorCheck(Loc(0, 5), already));
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "ERROR: 0:1: 'attribute 4-component vector of float' : cannot declare arrays of this "
                         "qualifier ",
                         "ERROR: 0:5: 'uniform array of 2-component vector of float' : cannot declare arrays of "
                         "arrays ",
                     }));
}

// arrayErrorCheck both checks and declares: when it succeeds it creates the variable, enters it in
// the table and hands it back through v. The failing calls show how far it gets before each error.
TEST_F(DeclarationTest, NewArrayDeclarations) {
  // The 3 is the number of vector components and arraySize below is the number of elements. The
  // type checks further down confirm that the two are not mixed up.
  TPublicType sized = Public(EbtFloat, 3);
  sized.array = 1;
  sized.arraySize = 4;
  TVariable* v = nullptr;
  EXPECT_FALSE(context->arrayErrorCheck(Loc(0, 1), TString("a"), sized, v));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(Find("a"), v);
  EXPECT_TRUE(v->getType().isArray());
  EXPECT_EQ(v->getType().getArraySize(), 4);
  EXPECT_EQ(v->getType().getNominalSize(), 3);

  TPublicType unsized = Public(EbtFloat);
  unsized.array = 1;
  v = nullptr;
  // A missing size is reported after the variable has been made, so v is set although the name
  // never reaches the table. A caller must go by the result, not by whether v is null.
  EXPECT_TRUE(context->arrayErrorCheck(Loc(0, 2), TString("b"), unsized, v));
  EXPECT_NE(v, nullptr);
  EXPECT_EQ(Find("b"), nullptr);

  TPublicType voidArray = Public(EbtVoid);
  voidArray.array = 1;
  voidArray.arraySize = 2;
  EXPECT_TRUE(context->arrayErrorCheck(Loc(0, 3), TString("c"), voidArray, v));

  // A local name with gl_ is refused before anything is made.
  EnterFunction();
  // The earlier calls left v pointing at a variable, so it has to be cleared for the null check
  // below to mean anything.
  v = nullptr;
  EXPECT_TRUE(context->arrayErrorCheck(Loc(0, 4), TString("gl_d"), sized, v));
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "ERROR: 0:2: 'b' : Non-zero positive array size needs to be specified ",
                         "ERROR: 0:3: 'c' : illegal use of type 'void' ",
                         "ERROR: 0:4: 'gl_d' : reserved built-in name ",
                     }));
}

// The steps build on one another and cannot be reordered: uses of "a" are recorded, a size below
// the used one is refused, a larger one is accepted, and after that no further size is taken.
TEST_F(DeclarationTest, ArrayRedeclarations) {
  // An unsized array declared in this scope, as the built-in declarations do.
  TType unsizedType = ArrayOf(Scalar(EbtFloat), 0);
  // The pointer is kept because later steps compare v with it and read the array's recorded uses
  // and size through it.
  TVariable* a = new TVariable(NewPoolTString("a"), unsizedType);
  ASSERT_TRUE(table->insert(*a));
  ASSERT_TRUE(table->insert(*new TVariable(NewPoolTString("plain"), Scalar(EbtFloat))));
  ASSERT_TRUE(table->insert(*new TVariable(NewPoolTString("sized"), ArrayOf(Scalar(EbtFloat), 2))));
  ASSERT_TRUE(table->insert(*Function("fn", Scalar(EbtFloat), {})));

  // Two uses: a[1] (largest used size 2) then a[3] (4).
  TIntermSymbol* use1 = Sym("a", unsizedType);
  TIntermSymbol* use2 = Sym("a", unsizedType);
  // The third argument is the index plus one, so 2 stands for a[1]. Each call puts the type of
  // that use at the head of a list owned by the variable, linked through getArraySizeLink, so the
  // newest use comes first. The largest size used is also passed on to the earlier uses in the
  // list.
  EXPECT_FALSE(context->arraySetMaxSize(use1, use1->getTypePointer(), 2, true, Loc(0, 1)));
  EXPECT_FALSE(context->arraySetMaxSize(use2, use2->getTypePointer(), 4, true, Loc(0, 1)));
  EXPECT_EQ(a->getArrayUses(), use2->getTypePointer());
  EXPECT_EQ(use2->getTypePointer()->getArraySizeLink(), use1->getTypePointer());
  EXPECT_EQ(a->getType().getMaxArraySize(), 4);
  EXPECT_EQ(use1->getTypePointer()->getMaxArraySize(), 4);
  // A use without update only links.
  TIntermSymbol* use3 = Sym("a", unsizedType);
  // The 9 is ignored because update is false. Had it been recorded, the redeclaration with size 5
  // further down would be refused.
  EXPECT_FALSE(context->arraySetMaxSize(use3, use3->getTypePointer(), 9, false, Loc(0, 1)));
  EXPECT_EQ(a->getArrayUses(), use3->getTypePointer());
  EXPECT_EQ(use3->getTypePointer()->getMaxArraySize(), 0);
  EXPECT_TRUE(context->arraySetMaxSize(Sym("nothing", unsizedType), unsizedType.getArraySizeLink(), 1, true,
                                       Loc(0, 2)));

  TPublicType redeclared = Public(EbtFloat);
  redeclared.array = 1;
  redeclared.arraySize = 3;
  TVariable* v = nullptr;
  // Size 3 leaves no room for a[3], which needs 4. v is set to the existing variable even though
  // the call fails.
  EXPECT_TRUE(context->arrayErrorCheck(Loc(0, 3), TString("a"), redeclared, v));
  EXPECT_EQ(v, a);

  redeclared.arraySize = 5;
  // The accepted size is written to the variable and to all the uses linked to it, including use3,
  // which was linked without an update. Nodes built before the redeclaration thus agree with it.
  EXPECT_FALSE(context->arrayErrorCheck(Loc(0, 4), TString("a"), redeclared, v));
  EXPECT_EQ(a->getType().getArraySize(), 5);
  EXPECT_EQ(use1->getTypePointer()->getArraySize(), 5);
  EXPECT_EQ(use2->getTypePointer()->getArraySize(), 5);
  EXPECT_EQ(use3->getTypePointer()->getArraySize(), 5);
  // Now it has a size.
  EXPECT_TRUE(context->arrayErrorCheck(Loc(0, 5), TString("a"), redeclared, v));

  EXPECT_TRUE(context->arrayErrorCheck(Loc(0, 6), TString("plain"), redeclared, v));
  EXPECT_TRUE(context->arrayErrorCheck(Loc(0, 7), TString("sized"), redeclared, v));
  // The function is found in the table under its name with the opening parenthesis, so this lookup
  // succeeds but yields a symbol that is not a variable.
  EXPECT_TRUE(context->arrayErrorCheck(Loc(0, 8), TString("fn("), redeclared, v));
  // "b" is still unsized, so the size rule does not apply and the mismatch between float and int
  // is what gets reported.
  TVariable* b = new TVariable(NewPoolTString("b"), unsizedType);
  ASSERT_TRUE(table->insert(*b));
  TPublicType intArray = Public(EbtInt);
  intArray.array = 1;
  intArray.arraySize = 2;
  EXPECT_TRUE(context->arrayErrorCheck(Loc(0, 9), TString("b"), intArray, v));

  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "ERROR: 0:2: 'nothing' :  undeclared identifier ",
                         "ERROR: 0:3: 'a' : higher index value already used for the array ",
                         "ERROR: 0:5: 'a' : redeclaration of array with size ",
                         "ERROR: 0:6: 'plain' : redeclaring non-array as array ",
                         "ERROR: 0:7: 'sized' : redeclaration of array with size ",
                         "ERROR: 0:8: 'fn(' : variable expected ",
                         "ERROR: 0:9: 'b' : redeclaration of array with a different type ",
                     }));
}

// float a[]; ... a[3] ...; float a[N]: the use of index 3 is recorded as the
// used size 4 (the index plus one), so 4 is the smallest size accepted.
TEST_F(DeclarationTest, ArrayRedeclarationAtTheUsedBound) {
  struct Case {
    int size;
    const char* message;  // empty: accepted
  };
  // The sizes lie just below, at and just above the used size of 4, so an off-by-one in the
  // comparison would fail the first or the second row.
  const Case cases[] = {
      {3, "higher index value already used for the array"},
      {4, ""},
      {5, ""},
  };
  TType unsizedType = ArrayOf(Scalar(EbtFloat), 0);
  for (const Case& k : cases) {
    // Adds the size to the output of the assertions in this row, which do not name it themselves.
    SCOPED_TRACE(k.size);
    ClearLog();
    // A fresh name per case, so that every case starts from an unsized array.
    const std::string name = "a" + std::to_string(k.size);
    TVariable* a = new TVariable(NewPoolTString(name.c_str()), unsizedType);
    ASSERT_TRUE(table->insert(*a));
    TIntermSymbol* use = Sym(name.c_str(), unsizedType);
    ASSERT_FALSE(context->arraySetMaxSize(use, use->getTypePointer(), 4, true, Loc(0, 2)));

    TPublicType redeclared = Public(EbtFloat);
    redeclared.array = 1;
    redeclared.arraySize = k.size;
    TVariable* v = nullptr;
    const bool refused = context->arrayErrorCheck(Loc(0, 3), TString(name.c_str()), redeclared, v);
    EXPECT_EQ(v, a);
    if (*k.message != '\0') {
      EXPECT_TRUE(refused);
      EXPECT_EQ(Log(), "ERROR: 0:3: '" + name + "' : " + k.message + " \n");
      // 0 means unsized: a refused redeclaration must leave the array open, not half changed.
      EXPECT_EQ(a->getType().getArraySize(), 0);
      continue;
    }
    EXPECT_FALSE(refused);
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(a->getType().getArraySize(), k.size);
    EXPECT_EQ(use->getTypePointer()->getArraySize(), k.size);
  }
}

// Redeclaration rules look at the current scope only. An outer float named "a" would otherwise
// make this int array an error for redeclaring a non-array, but in the function it is a new
// variable that hides the outer one.
TEST_F(DeclarationTest, ArrayOfAnOuterScopeIsDeclaredAnew) {
  ASSERT_TRUE(table->insert(*new TVariable(NewPoolTString("a"), Scalar(EbtFloat))));
  EnterFunction();
  TPublicType sized = Public(EbtInt);
  sized.array = 1;
  sized.arraySize = 2;
  TVariable* v = nullptr;
  EXPECT_FALSE(context->arrayErrorCheck(Loc(0, 1), TString("a"), sized, v));
  EXPECT_EQ(Find("a"), v);
  EXPECT_EQ(v->getType().getBasicType(), EbtInt);
  EXPECT_EQ(Log(), "");
}

// The two checks run in sequence for a declaration without an initializer: nonInitConstErrorCheck
// deals with const first, then nonInitErrorCheck declares the variable. The calls share one table,
// so later ones depend on the names declared before.
TEST_F(DeclarationTest, DeclarationsWithoutInitializer) {
  TPublicType constant = Public(EbtFloat, 1, EvqConst);
  // Besides reporting the error, the check changes the qualifier of the type passed in to
  // EvqTemporary, so that the declaration can continue without further errors about the missing
  // value.
  EXPECT_TRUE(context->nonInitConstErrorCheck(Loc(0, 1), TString("k"), constant));
  EXPECT_EQ(constant.qualifier, static_cast<unsigned>(EvqTemporary));
  TPublicType temporary = Public(EbtFloat);
  EXPECT_FALSE(context->nonInitConstErrorCheck(Loc(0, 1), TString("t"), temporary));
  // It goes on as a temporary.
  EXPECT_FALSE(context->nonInitErrorCheck(Loc(0, 2), TString("k"), constant));
  ASSERT_NE(Find("k"), nullptr);
  EXPECT_EQ(Find("k")->getType().getQualifier(), EvqTemporary);

  // "k" was declared by the previous call, so declaring it again in the same scope is a
  // redefinition.
  EXPECT_TRUE(context->nonInitErrorCheck(Loc(0, 3), TString("k"), temporary));
  // One call logs two lines here, the reserved name first and then the refusal to redefine it, and
  // nothing is declared.
  EXPECT_TRUE(context->nonInitErrorCheck(Loc(0, 4), TString("gl_Position"), Public(EbtFloat, 4)));
  EXPECT_EQ(Find("gl_Position"), nullptr);
  // A void variable stays declared after its error.
  EXPECT_TRUE(context->nonInitErrorCheck(Loc(0, 5), TString("nothing"), Public(EbtVoid)));
  EXPECT_NE(Find("nothing"), nullptr);
  // A gl_ name, global or local, is reported and still declared.
  EXPECT_FALSE(context->nonInitErrorCheck(Loc(0, 6), TString("gl_x"), temporary));
  EXPECT_NE(Find("gl_x"), nullptr);
  EnterFunction();
  // The result is false although an error is logged, so for a gl_ name the result does not tell
  // whether the declaration was legal.
  EXPECT_FALSE(context->nonInitErrorCheck(Loc(0, 7), TString("gl_y"), temporary));
  EXPECT_NE(Find("gl_y"), nullptr);
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "ERROR: 0:1: 'k' : variables with qualifier 'const' must be initialized ",
                         "ERROR: 0:3: 'k' : redefinition ",
                         "ERROR: 0:4: 'gl_Position' : reserved built-in name ",
                         "ERROR: 0:4: 'gl_Position' : cannot redefine  ",
                         "ERROR: 0:5: 'nothing' : illegal use of type 'void' ",
                         "ERROR: 0:6: 'gl_x' : reserved built-in name ",
                         "ERROR: 0:7: 'gl_y' : reserved built-in name ",
                     }));
  // The flag records that errors were reported, which the results of the gl_x and gl_y calls alone
  // would not reveal.
  EXPECT_TRUE(context->errorFlag);
}

}  // namespace
}  // namespace parsetest
