// The placement of uniform-block members: positions, records, the register
// count, the block Symbols of a function and the size limit of a block
// without instance name.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/visitor_nodes.h"

namespace {

// One expected member record: name, register, component.
struct At {
  // Written as the record has it: with a leading dot for a block that has an instance name,
  // without one otherwise, and with [0] after the name of an array.
  const char* name;
  int32_t reg;
  uint32_t component;
};

// Tests build a member list with Field, Struct and List, place it with Build and compare the
// records with Expect. Build returns the number of registers the members take.
class TranslatorUniformBlockLayout : public vxtest::TranslatorNodeTest {
 protected:
  // Copies the type, so one TType value can serve several fields. The qualifier decides how the
  // records are named: EvqUniformBlock marks a member of a block without instance name.
  static TType* Field(TType t, const char* name, TQualifier q = EvqTemporary) {
    TType* f = new TType(t);
    f->setFieldName(TString(name));
    f->changeQualifier(q);
    return f;
  }
  static TType Array(TType t, int n) {
    t.setArray(true);
    t.setArraySize(n);
    return t;
  }
  static TType Layout(TType t, TMatrixLayout l) {
    t.setMatrixLayoutQualifier(l);
    return t;
  }
  // An array size of 0 means a single structure, not an empty array.
  static TType Struct(std::initializer_list<TType*> members, int arraySize = 0) {
    TType s(EbtStruct);
    s.setStruct(List(members));
    if (arraySize > 0) s = Array(s, arraySize);
    return s;
  }
  // Stores the given pointers without copying, so a type changed through its pointer changes in
  // the list as well.
  static TTypeList* List(std::initializer_list<TType*> members) {
    TTypeList* l = new TTypeList;
    for (TType* m : members) l->push_back({m, 0});
    return l;
  }
  int Build(std::vector<ShUniformInfo>& records, TTypeList* members, TBlockLayout layout,
            TMatrixLayout matrix = EmlColumnMajor, Symbol* symbol = nullptr) {
    return tr().BuildUniformBufferInfo(&records, members, symbol, layout, matrix);
  }
  // The ASSERT checks leave only this function, so a test goes on after a mismatch. The size check
  // comes first because the loop indexes both vectors by the same i.
  static void Expect(const std::vector<ShUniformInfo>& records, const std::vector<At>& want) {
    ASSERT_EQ(records.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      ASSERT_NE(records[i].name, nullptr);
      EXPECT_STREQ(records[i].name, want[i].name);
      EXPECT_EQ(records[i].vsRegister, want[i].reg) << want[i].name;
      EXPECT_EQ(records[i].fsRegister, want[i].reg) << want[i].name;
      EXPECT_EQ(records[i].vsComponent, want[i].component) << want[i].name;
      EXPECT_EQ(records[i].fsComponent, want[i].component) << want[i].name;
    }
  }
};

TEST_F(TranslatorUniformBlockLayout, PositionsOfScalarsVectorsAndArrays) {
  const TType f = Ty(EbtFloat);
  // An array gives one record, named for element 0, while an array of structures gives a record
  // for each member of each element. In the std140 float[3] case f takes registers 0 to 2 and g
  // register 3; in the shared one f takes components 0 to 2 and g fills the fourth. In the
  // structure case s leaves three components of register 0 unused, and b does not take the two
  // left free after s.y.
  struct Case {
    const char* what;
    TTypeList* members;
    TBlockLayout layout;
    int registers;
    std::vector<At> want;
  } cases[] = {
      {"std140 float vec2 vec3 float vec4",
       List({Field(f, "a"), Field(Ty(EbtFloat, 2), "b"), Field(Ty(EbtFloat, 3), "c"), Field(f, "d"),
             Field(Ty(EbtFloat, 4), "e")}),
       EblStd140,
       3,
       {{".a", 0, 0}, {".b", 0, 2}, {".c", 1, 0}, {".d", 1, 3}, {".e", 2, 0}}},
      {"five floats",
       List({Field(f, "a"), Field(f, "b"), Field(f, "c"), Field(f, "d"), Field(f, "e")}),
       EblStd140,
       2,
       {{".a", 0, 0}, {".b", 0, 1}, {".c", 0, 2}, {".d", 0, 3}, {".e", 1, 0}}},
      {"a two-component vector does not start at the last component",
       List({Field(Ty(EbtFloat, 3), "a"), Field(Ty(EbtFloat, 2), "b")}),
       EblShared,
       2,
       {{".a", 0, 0}, {".b", 1, 0}}},
      {"std140 float[3] float", List({Field(Array(f, 3), "f"), Field(f, "g")}), EblStd140, 4,
       {{".f[0]", 0, 0}, {".g", 3, 0}}},
      {"shared float[3] float", List({Field(Array(f, 3), "f"), Field(f, "g")}), EblShared, 1,
       {{".f[0]", 0, 0}, {".g", 0, 3}}},
      {"packed float[3] float", List({Field(Array(f, 3), "f"), Field(f, "g")}), EblPacked, 1,
       {{".f[0]", 0, 0}, {".g", 0, 3}}},
      {"a structure starts a register and closes it",
       List({Field(f, "a"), Field(Struct({Field(f, "x"), Field(f, "y")}), "s"), Field(f, "b")}),
       EblStd140,
       3,
       {{".a", 0, 0}, {".s.x", 1, 0}, {".s.y", 1, 1}, {".b", 2, 0}}},
      {"an array of structures, one element after the other",
       List({Field(Struct({Field(Ty(EbtFloat, 2), "p"), Field(f, "q")}, 2), "t")}),
       EblShared,
       2,
       {{".t[0].p", 0, 0}, {".t[0].q", 0, 2}, {".t[1].p", 1, 0}, {".t[1].q", 1, 2}}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ShUniformInfo> records;
    EXPECT_EQ(Build(records, c.members, c.layout), c.registers);
    Expect(records, c.want);
  }
}

TEST_F(TranslatorUniformBlockLayout, ArrayRecordsCarryStridesAndOneElement) {
  const TType f = Ty(EbtFloat);
  struct Case {
    TBlockLayout layout;
    // Strides are counted in components, not registers or bytes: 4 puts each float on a register
    // of its own, 1 puts them side by side.
    int32_t stride;
  } cases[] = {{EblStd140, 4}, {EblShared, 1}, {EblPacked, 1}};
  for (const Case& c : cases) {
    std::vector<ShUniformInfo> records;
    Build(records, List({Field(Array(f, 3), "f")}), c.layout);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].isArray, 1u);
    EXPECT_EQ(records[0].arraySize, 3);
    // Registers of one element, not of the array: it stays 1 under std140, where the three
    // elements span three registers.
    EXPECT_EQ(records[0].registerCount, 1);
    EXPECT_EQ(records[0].arrayStride, c.stride) << c.layout;
    ASSERT_NE(records[0].baseName, nullptr);
    // The name without the index, which the look-up by name needs to find an array by its plain
    // name.
    EXPECT_STREQ(records[0].baseName, ".f");
  }
  // vec2 4 (std140) or 2, vec3 4, a column-major mat3x2 12 components.
  std::vector<ShUniformInfo> records;
  // In a shared block two vec2 elements fit one register, so their stride is 2. A vec3 leaves one
  // component that the next vec3 cannot use, so its stride is 4. A mat3x2 stored by columns takes
  // three registers, 3 * 4 = 12 components, with 4 from one column to the next.
  Build(records, List({Field(Array(Ty(EbtFloat, 2), 2), "a"), Field(Array(Ty(EbtFloat, 3), 2), "b"),
                       Field(Array(Mat(3, 2), 2), "m")}),
        EblShared);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].arrayStride, 2);
  EXPECT_EQ(records[1].arrayStride, 4);
  EXPECT_EQ(records[2].arrayStride, 12);
  EXPECT_EQ(records[2].matrixStride, 4);
}

TEST_F(TranslatorUniformBlockLayout, MatrixLayouts) {
  struct Case {
    const char* what;
    // The member's own layout is used when it has one, whatever the block says; EmlNone falls back
    // to the block's. A mat2x3 takes 3 registers by rows and 2 by columns, so the count shows
    // which layout was used.
    TMatrixLayout own;
    TMatrixLayout block;
    int registers;
    uint32_t rowMajor;
  } cases[] = {
      {"row_major mat2x3", EmlRowMajor, EmlColumnMajor, 3, 1},
      {"column_major mat2x3", EmlColumnMajor, EmlRowMajor, 2, 0},
      {"no own layout in a row_major block", EmlNone, EmlRowMajor, 3, 1},
      {"no own layout in a column_major block", EmlNone, EmlColumnMajor, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ShUniformInfo> records;
    TTypeList* members = List({Field(Layout(Mat(2, 3), c.own), "m")});
    EXPECT_EQ(Build(records, members, EblStd140, c.block), c.registers);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].isRowMajor, c.rowMajor);
    EXPECT_EQ(records[0].matrixStride, 4);
    // With the matrix as the only member, its own register count and the total must agree.
    EXPECT_EQ(records[0].registerCount, c.registers);
    // The block's count says the same.
    EXPECT_EQ(tr().GetUBOPackedStructRegisterUsed(members, 1, EblStd140, c.block), static_cast<unsigned>(c.registers));
  }
}

TEST_F(TranslatorUniformBlockLayout, NamelessBlockMembersAndTheNamedSymbol) {
  const TType f = Ty(EbtFloat);
  // Members of a block without instance name: no leading dot, no prefix.
  TTypeList* members = List({Field(f, "a", EvqUniformBlock), Field(Array(f, 3), "f", EvqUniformBlock),
                             Field(Struct({Field(f, "x"), Field(Ty(EbtFloat, 2), "y")}), "s", EvqUniformBlock)});
  // The Symbol is matched to its record by name, so it needs the bare name "f" that the nameless
  // block gives its members.
  Symbol* fSymbol = Sym(Type(SD_SCALAR, EbpHigh, EbtFloat, 3), SF_UNIFORM_BUFFER, 0);
  fSymbol->SetName("f");
  std::vector<ShUniformInfo> records;
  // a takes component 0 and f components 1 to 3 of register 0. The structure starts register 1
  // with x at component 0; y goes to component 2, leaving 1 empty.
  EXPECT_EQ(Build(records, members, EblShared, EmlColumnMajor, fSymbol), 2);
  Expect(records, {{"a", 0, 0}, {"f[0]", 0, 1}, {"s.x", 1, 0}, {"s.y", 1, 2}});
  for (const ShUniformInfo& r : records) EXPECT_EQ(r.noPrefix, 1u) << r.name;
  EXPECT_EQ(fSymbol->GetUboOffset(), 0);
  EXPECT_EQ(fSymbol->GetField(), 1u);
  // A structure member's Symbol gets the structure's first register.
  Symbol* sSymbol = Sym(Type(SD_STRUCT, EbpHigh, EbtStruct), SF_UNIFORM_BUFFER, 0);
  sSymbol->SetName("s");
  // The same list is placed a second time for another Symbol, so the records of the first pass are
  // dropped.
  records.clear();
  Build(records, members, EblShared, EmlColumnMajor, sSymbol);
  EXPECT_EQ(sSymbol->GetUboOffset(), 1);
  EXPECT_EQ(sSymbol->GetField(), 0u);
}

TEST_F(TranslatorUniformBlockLayout, MemberLookUpByName) {
  const TType f = Ty(EbtFloat);
  std::vector<ShUniformInfo> records;
  // The two elements of w take components 1 and 2 of register 0; component 3 stays empty because
  // the structure starts a new register.
  Build(records,
        List({Field(f, "a"), Field(Array(f, 2), "w"), Field(Struct({Field(f, "x"), Field(f, "y")}), "s")}),
        EblShared);
  // .a (0,0), .w[0] (0,1), .s.x (1,0), .s.y (1,1).
  struct Case {
    const char* name;
    uint32_t dimension;
    bool inDefault;
    int32_t offset;
    uint32_t component;
  } cases[] = {
      {".a", SD_SCALAR, false, 0, 0},
      {".w", SD_SCALAR, false, 0, 1},   // an array record is found by its base name
      {".s.y", SD_SCALAR, false, 1, 1},
      {".s", SD_STRUCT, false, 1, 0},   // a structure by its first name component
      {".q", SD_SCALAR, false, -1, 0},  // no record: unchanged
  };
  for (const Case& c : cases) {
    // Each case gets a new Symbol, so the -1 expected for .q is the offset it started with and not
    // one left by an earlier look-up.
    Symbol* s = Sym(Type(c.dimension, EbpHigh), SF_UNIFORM_BUFFER, 0);
    s->SetName(c.name);
    tr().GetUniformBufferMemberOffset(records, s);
    EXPECT_EQ(s->GetUboOffset(), c.offset) << c.name;
    EXPECT_EQ(s->GetField(), c.component) << c.name;
  }
}

// Generated member lists: the register count of the records equals the
// block's count, and no two records share a component.
TEST_F(TranslatorUniformBlockLayout, RecordsAndCountAreOneLayout) {
  const TType f = Ty(EbtFloat);
  // The pool mixes members that share registers with members that close them, and matrices with
  // and without a layout of their own, so each kind meets the others in many orders.
  std::vector<TType> pool = {
      f,
      Ty(EbtFloat, 2),
      Ty(EbtFloat, 3),
      Ty(EbtFloat, 4),
      Layout(Mat(2, 3), EmlNone),
      Layout(Mat(3, 2), EmlRowMajor),
      Layout(Mat(2, 4), EmlColumnMajor),
      Array(f, 1),
      Array(f, 3),
      Array(Ty(EbtFloat, 2), 2),
      Array(Layout(Mat(2, 3), EmlRowMajor), 2),
      Struct({Field(f, "x"), Field(Ty(EbtFloat, 2), "y")}),
      Struct({Field(Ty(EbtFloat, 3), "x"), Field(f, "y")}, 2),
  };
  const int n = static_cast<int>(pool.size());
  int lists = 0;
  for (int a = 0; a < n; ++a) {
    for (int b = 0; b < n; ++b) {
      // The third member takes every second pool entry to keep the run short: 13 * 13 * 7 member
      // choices times 6 layout pairs is 7098 lists.
      for (int c = 0; c < n; c += 2) {
        for (TBlockLayout layout : {EblShared, EblPacked, EblStd140}) {
          for (TMatrixLayout matrix : {EmlColumnMajor, EmlRowMajor}) {
            TTypeList* members = List({Field(pool[a], "a"), Field(pool[b], "b"), Field(pool[c], "c")});
            std::vector<ShUniformInfo> records;
            const int registers = Build(records, members, layout, matrix);
            ++lists;
            SCOPED_TRACE(std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " layout " +
                         std::to_string(layout) + " matrix " + std::to_string(matrix));
            // Placing and counting are two separate calls that must agree: if the count were
            // smaller than the placement, members would lie past the end of the block.
            ASSERT_EQ(tr().GetUBOPackedStructRegisterUsed(members, 3, layout, matrix),
                      static_cast<unsigned>(registers));
            // Components each record takes, counted from component 0 of
            // register 0.
            std::set<int> used;
            for (const ShUniformInfo& r : records) {
              // One running component number for the whole block: register 1, component 3 is 4 * 1
              // + 3 = 7.
              const int start = 4 * r.vsRegister + static_cast<int>(r.vsComponent);
              const int elements = r.isArray != 0 ? r.arraySize : 1;
              int width = 0;
              // Structures are already split into their members, so the only records are scalars,
              // vectors and matrices, and whatever the first four cases leave is a matrix.
              switch (r.type) {
                case 0x1406: width = 1; break;
                case 0x8B50: width = 2; break;
                case 0x8B51: width = 3; break;
                case 0x8B52: width = 4; break;
                default: width = 4 * r.registerCount; break;  // matrices take whole registers
              }
              // The width is that of one element and the stride the step to the next. A std140
              // vec2[2] at 0 takes components 0, 1, 4 and 5; the padding at 2 and 3 is not entered
              // in the set.
              const int stride = r.isArray != 0 ? r.arrayStride : 0;
              for (int e = 0; e < elements; ++e) {
                for (int w = 0; w < width; ++w) {
                  const int at = start + e * stride + w;
                  // insert reports false when the component is already in the set, which means
                  // that two records, or two elements of one array, overlap.
                  EXPECT_TRUE(used.insert(at).second) << r.name << " component " << at;
                  EXPECT_LT(at, 4 * registers) << r.name;
                }
              }
            }
          }
        }
      }
    }
  }
  // Guards against loops that never run, in which case the checks above would pass without testing
  // anything.
  EXPECT_GT(lists, 1000);
}

}  // namespace
