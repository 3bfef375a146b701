// The leaf records of structure uniforms, and structure members read through
// the whole compile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "il_opcodes.h"
#include "support/il_eval.h"
#include "support/il_reader_check.h"
#include "support/visitor_nodes.h"

namespace {

// Checks how the members of a structure uniform are laid out in registers and described by leaf
// records. The first fixture builds front-end types by hand with Field, List, Struct and Array,
// passes them to BuildUniformInfo with a start register, and compares both the returned next free
// register and the records through Expect. The second fixture compiles whole shaders and looks at
// the resulting main function: its uniform Symbols, the registers its code reads, and the values
// it computes. Its helpers read the last compile, so Compile has to run before Uniform, Reads or
// ExpectReadable.
constexpr uint32_t kGlFloat = 0x1406;
constexpr uint32_t kGlFloatVec3 = 0x8B51;
constexpr uint32_t kGlFloatVec4 = 0x8B52;
constexpr uint32_t kGlFloatMat2 = 0x8B5A;
constexpr uint32_t kGlSampler2D = 0x8B5E;

// One expected record: name, GL type (0: not checked), register, array size,
// register count, is-array, base name ("" for none).
struct Want {
  const char* name;
  uint32_t glType;
  int32_t reg;
  int32_t arraySize;
  int32_t count;
  uint32_t isArray;
  const char* base;
};

class TranslatorUniformRecords : public vxtest::TranslatorNodeTest {
 protected:
  // Takes the type by value and names a heap copy, so one TType such as f can serve several
  // members under different names without the names overwriting each other.
  static TType* Field(TType t, const char* name) {
    TType* f = new TType(t);
    f->setFieldName(TString(name));
    return f;
  }
  static TTypeList* List(std::initializer_list<TType*> members) {
    TTypeList* l = new TTypeList;
    for (TType* m : members) l->push_back({m, 0});
    return l;
  }
  // The default arraySize of 0 leaves the type a plain structure; the array flag is set only for a
  // positive size. The member list is shared, not copied, so two structures built from one list
  // point at the same members.
  static TType Struct(TTypeList* members, int arraySize = 0) {
    TType s(EbtStruct);
    s.setStruct(members);
    if (arraySize > 0) {
      s.setArray(true);
      s.setArraySize(arraySize);
    }
    return s;
  }
  static TType Array(TType t, int n) {
    t.setArray(true);
    t.setArraySize(n);
    return t;
  }
  // Compares records strictly in order. The size check comes first because the loop indexes got by
  // want's length. A failing ASSERT ends only this helper, not the test that called it, so a table
  // loop goes on to its next case.
  static void Expect(const std::vector<ShUniformInfo>& got, const std::vector<Want>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      const ShUniformInfo& r = got[i];
      const Want& w = want[i];
      ASSERT_NE(r.name, nullptr);
      EXPECT_STREQ(r.name, w.name) << i;
      if (w.glType != 0) {
        EXPECT_EQ(r.type, w.glType) << w.name;
      }
      // Vertex and fragment registers must both equal the one expected number: a member sits at
      // the same place in either stage, and starts at component 0, so small members are not packed
      // together into one register.
      EXPECT_EQ(r.vsRegister, w.reg) << w.name;
      EXPECT_EQ(r.fsRegister, w.reg) << w.name;
      EXPECT_EQ(r.vsComponent, 0u) << w.name;
      EXPECT_EQ(r.arraySize, w.arraySize) << w.name;
      EXPECT_EQ(r.registerCount, w.count) << w.name;
      EXPECT_EQ(r.isArray, w.isArray) << w.name;
      if (*w.base == '\0') {
        EXPECT_EQ(r.baseName, nullptr) << w.name;
      } else {
        ASSERT_NE(r.baseName, nullptr) << w.name;
        EXPECT_STREQ(r.baseName, w.base) << w.name;
      }
    }
  }
};

TEST_F(TranslatorUniformRecords, LeavesOfScalarsVectorsMatricesAndArrays) {
  const TType f = Ty(EbtFloat);
  // Here start is the first register handed to BuildUniformInfo and next is the value it must
  // return, one past the last register used. For two vec4 elements from 10, the elements take 10
  // and 11 and next is 12. An empty member list returns its start unchanged.
  struct Case {
    const char* what;
    TTypeList* members;
    int start;
    int next;
    std::vector<Want> want;
  } cases[] = {
      {"float vec3 mat2",
       List({Field(f, "a"), Field(Ty(EbtFloat, 3), "b"), Field(Mat(2, 2), "m")}),
       0,
       4,
       {{".a", kGlFloat, 0, 1, 1, 0, ""}, {".b", kGlFloatVec3, 1, 1, 1, 0, ""}, {".m", kGlFloatMat2, 2, 1, 2, 0, ""}}},
      // mat4 and float take registers 0-4, so w starts at 5.
      {"float w[3] at 5",
       List({Field(Mat(4, 4), "x"), Field(f, "y"), Field(Array(f, 3), "w")}),
       0,
       8,
       {{".x", 0, 0, 1, 4, 0, ""},
        {".y", 0, 4, 1, 1, 0, ""},
        {".w[0]", kGlFloat, 5, 3, 1, 1, ".w"},
        {".w[1]", kGlFloat, 6, 2, 1, 1, ".w"},
        {".w[2]", kGlFloat, 7, 1, 1, 1, ".w"}}},
      {"an array of vec4 counted from a start register",
       List({Field(Array(Ty(EbtFloat, 4), 2), "v")}),
       10,
       12,
       {{".v[0]", kGlFloatVec4, 10, 2, 1, 1, ".v"}, {".v[1]", kGlFloatVec4, 11, 1, 1, 1, ".v"}}},
      {"a sampler is a leaf of one register",
       List({Field(Ty(EbtSampler2D), "s"), Field(f, "k")}),
       0,
       2,
       {{".s", kGlSampler2D, 0, 1, 1, 0, ""}, {".k", kGlFloat, 1, 1, 1, 0, ""}}},
      {"a bool vector counts like a float vector",
       List({Field(Ty(EbtBool, 3), "b"), Field(f, "k")}),
       0,
       2,
       {{".b", 0, 0, 1, 1, 0, ""}, {".k", kGlFloat, 1, 1, 1, 0, ""}}},
      {"no members", List({}), 3, 3, {}},
  };
  // In an array of plain values each element has its own record, and its arraySize counts the
  // elements from there to the end: w[3] at register 5 gives 3, 2, 1 at registers 5, 6, 7. The
  // register count stays that of one element, and the base name drops the index.
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ShUniformInfo> records;
    EXPECT_EQ(tr().BuildUniformInfo(&records, c.members, c.start), c.next);
    Expect(records, c.want);
  }
}

// The same two-column, three-row matrix is laid out both ways. Row-major takes one register per
// row, so m fills 0-2, k lands on 3 and the next free register is 4. By default it takes one per
// column, so m fills 0-1, k lands on 2 and the next is 3.
TEST_F(TranslatorUniformRecords, RowMajorMatrixCountsItsRows) {
  TType rows = Mat(2, 3);
  rows.setMatrixLayoutQualifier(EmlRowMajor);
  std::vector<ShUniformInfo> records;
  EXPECT_EQ(tr().BuildUniformInfo(&records, List({Field(rows, "m"), Field(Ty(EbtFloat), "k")}), 0), 4);
  Expect(records, {{".m", 0, 0, 1, 3, 0, ""}, {".k", kGlFloat, 3, 1, 1, 0, ""}});
  // Emptied so that the size check in Expect sees the records of the second call alone.
  records.clear();
  EXPECT_EQ(tr().BuildUniformInfo(&records, List({Field(Mat(2, 3), "m"), Field(Ty(EbtFloat), "k")}), 0), 3);
  Expect(records, {{".m", 0, 0, 1, 2, 0, ""}, {".k", kGlFloat, 2, 1, 1, 0, ""}});
}

TEST_F(TranslatorUniformRecords, NestedStructuresAndArraysOfThem) {
  // A nested structure has no record of its own; only its leaves appear, with the path joined into
  // the name, as in .t.p.
  TTypeList* pq = List({Field(Ty(EbtFloat, 4), "p"), Field(Ty(EbtFloat, 4), "q")});
  // vec3 and mat2 take registers 0-2, so the structure starts at 3.
  std::vector<ShUniformInfo> records;
  EXPECT_EQ(tr().BuildUniformInfo(&records, List({Field(Ty(EbtFloat, 3), "a"), Field(Mat(2, 2), "b"),
                                                  Field(Struct(pq), "t")}),
                                  0),
            5);
  Expect(records, {{".a", 0, 0, 1, 1, 0, ""},
                   {".b", 0, 1, 1, 2, 0, ""},
                   {".t.p", kGlFloatVec4, 3, 1, 1, 0, ""},
                   {".t.q", kGlFloatVec4, 4, 1, 1, 0, ""}});

  // Each element of the structure array repeats all leaves before the next element starts: two
  // elements of two vec4 fill registers 3-6, which puts z at 7. Unlike elements of a float array,
  // these leaves keep isArray 0, arraySize 1 and no base name, since the index belongs to the
  // structure and not to the leaf.
  records.clear();
  EXPECT_EQ(tr().BuildUniformInfo(&records, List({Field(Ty(EbtFloat, 3), "a"), Field(Mat(2, 2), "b"),
                                                  Field(Struct(pq, 2), "ts"), Field(Ty(EbtFloat), "z")}),
                                  0),
            8);
  Expect(records, {{".a", 0, 0, 1, 1, 0, ""},
                   {".b", 0, 1, 1, 2, 0, ""},
                   {".ts[0].p", 0, 3, 1, 1, 0, ""},
                   {".ts[0].q", 0, 4, 1, 1, 0, ""},
                   {".ts[1].p", 0, 5, 1, 1, 0, ""},
                   {".ts[1].q", 0, 6, 1, 1, 0, ""},
                   {".z", kGlFloat, 7, 1, 1, 0, ""}});
}

// The whole compile: a structure uniform's Symbol holds the records, and its
// members are read from the uniform's registers.
class TranslatorUniformStructMainRoad : public vxtest::TranslatorTest {
 protected:
  // Answers null both when main was not produced and when it has no uniform of that name, so
  // callers assert on the result before using it.
  const Symbol* Uniform(const char* name) {
    const KyvFunction* f = Function("main(");
    if (f == nullptr) return nullptr;
    for (const Symbol* s : f->uniforms) {
      if (s->GetName() == name) return s;
    }
    return nullptr;
  }
  // Each (register, first select) pair the main function's code reads from
  // uniform registers (numbered from 0x8000).
  std::vector<std::pair<uint32_t, uint32_t>> Reads() {
    std::vector<std::pair<uint32_t, uint32_t>> reads;
    const KyvFunction* f = Function("main(");
    if (f == nullptr) return reads;
    std::vector<vxtest::ILStatementView> statements;
    std::string error;
    EXPECT_TRUE(vxtest::DecodeILStatements(f->code, statements, error)) << error;
    for (const auto& s : statements) {
      for (const auto& src : s.srcs) {
        // Only the register number is compared, not the register type, so this relies on
        // temporaries being numbered below 0x8000.
        if (src.number >= 0x8000) reads.push_back({src.number, src.component[0]});
      }
    }
    return reads;
  }
  void ExpectReadable() {
    const KyvFunction* f = Function("main(");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(vxtest::ReadTranslatedIL(f->literalCode, f->code), 0);
  }
};

TEST_F(TranslatorUniformStructMainRoad, StructUniformRecordsAndReads) {
  ASSERT_EQ(Compile("precision mediump float; struct S { vec4 c; float k; }; uniform S u;"
                    "void main(){ gl_FragColor = u.c * u.k; }"),
            1)
      << log;
  const Symbol* u = Uniform("u");
  ASSERT_NE(u, nullptr);
  // Checked before the dereference below, because the records are held through a pointer.
  ASSERT_NE(u->GetUniformInfo(), nullptr);
  const std::vector<ShUniformInfo>& records = *u->GetUniformInfo();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_STREQ(records[0].name, ".c");
  EXPECT_EQ(records[0].vsRegister, 0);
  EXPECT_STREQ(records[1].name, ".k");
  EXPECT_EQ(records[1].vsRegister, 1);
  // u.c reads 0x8000 from x, u.k 0x8001 component x.
  const auto reads = Reads();
  // The loop would pass on an empty list of reads, so the two flags demand that each member is
  // really read, while the check inside it rejects a read from any other uniform register.
  bool c = false, k = false;
  for (const auto& r : reads) {
    if (r.first == 0x8000 && r.second == 0) c = true;
    if (r.first == 0x8001 && r.second == 0) k = true;
    EXPECT_TRUE(r.first == 0x8000 || r.first == 0x8001) << r.first;
  }
  EXPECT_TRUE(c);
  EXPECT_TRUE(k);
  ExpectReadable();
}

// The three fields do not get a register each as members of a user structure do: near, far and
// diff are x, y and z of the single register of gl_DepthRange. The Symbol is looked up again after
// each compile, since it belongs to the function just built.
TEST_F(TranslatorUniformStructMainRoad, DepthRangeFieldsAreComponentsOfOneRegister) {
  struct Case {
    const char* field;
    uint32_t component;
  } cases[] = {{"near", 0}, {"far", 1}, {"diff", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const std::string source =
        std::string("precision mediump float; void main(){ gl_FragColor = vec4(gl_DepthRange.") + c.field + "); }";
    ASSERT_EQ(Compile(source.c_str()), 1) << log;
    const Symbol* range = Uniform("gl_DepthRange");
    ASSERT_NE(range, nullptr);
    bool found = false;
    for (const auto& r : Reads()) {
      EXPECT_EQ(r.first, range->GetILID());
      EXPECT_EQ(r.second, c.component);
      found = true;
    }
    EXPECT_TRUE(found);
    ExpectReadable();
  }
}

// Runs the generated code instead of matching tokens, so the choice of temporaries is free and
// only the final colour counts.
TEST_F(TranslatorUniformStructMainRoad, LocalStructMembersReadTheirRegisters) {
  ASSERT_EQ(Compile("precision mediump float; struct S { float a; vec4 b; };"
                    "void main(){ S s = S(3.0, vec4(1.0, 2.0, 4.0, 8.0)); gl_FragColor = s.b * s.a; }"),
            1)
      << log;
  const KyvFunction* f = Function("main(");
  ASSERT_NE(f, nullptr);
  vxtest::ILEvaluator eval;
  std::string error;
  ASSERT_TRUE(eval.Run(f->literalCode, f->code, error)) << error;
  // The colour is written through its global temporary.
  const Symbol* colour = nullptr;
  // The name alone is not enough to pick the Symbol; the frequency test selects the one that is
  // the temporary.
  for (const Symbol* g : f->globals) {
    if (g->GetName() == "gl_FragColor" && g->GetFreq() == SF_IMMEDIATE) colour = g;
  }
  ASSERT_NE(colour, nullptr);
  Symbol* c = const_cast<Symbol*>(colour);
  // s.b * s.a is (1, 2, 4, 8) times 3. The products are small whole numbers that a float holds
  // exactly, so comparing with EXPECT_EQ is sound.
  const float want[4] = {3, 6, 12, 24};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(eval.Get(translator().GetRegType(c), translator().GetRegNumber(c), i), want[i]) << i;
  }
}

}  // namespace
