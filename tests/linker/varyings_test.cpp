// The transform-feedback check, the varying match with its messages and the
// register packer.
#include <gtest/gtest.h>

#include "driver_settings.h"
#include "linker_builder.h"
#include "linker_data.h"

namespace {

using linkertest::Builder;
using linkertest::Info;
using linkertest::Shape;
using linkertest::Struct;

// An expected position: reg is compared with the symbol's IL id and field with its first column, 0
// to 3 for x to w.
struct Placed {
  const char* name;
  uint32_t reg, field;
};

// Looks symbols up by name, so neither list has to be in order, and symbols that are not expected
// go unchecked. A missing name ends only this helper, because ASSERT returns from the function it
// stands in; the calling test goes on.
void ExpectPlaced(const std::vector<Symbol*>& symbols, const std::vector<Placed>& expected) {
  for (const Placed& p : expected) {
    const Symbol* s = nullptr;
    for (const Symbol* x : symbols) {
      if (x->GetName() == p.name) s = x;
    }
    ASSERT_NE(s, nullptr) << p.name;
    EXPECT_EQ(s->GetILID(), p.reg) << p.name;
    EXPECT_EQ(s->GetField(), p.field) << p.name;
  }
}

class LinkerSymbolsTransformFeedback : public ::testing::Test {
 protected:
  // The outputs hold 4 components for a, 2 * 4 = 8 for b and 2 * 3 = 6 for c, 18 in all. The
  // options point at the fixture's own request and limits, so a test changes what the linker sees
  // by writing to those members.
  void SetUp() override {
    outputs["a"] = b.Varying("a", SD_VEC4);
    outputs["b"] = b.Varying("b", SD_MAT2X4);
    outputs["c"] = b.Varying("c", SD_VEC3, EbpHigh, false, 2);
    options.tfVaryings = &request;
    options.tfLimits = &limits;
  }
  // The request points into names, which lives only until this call returns. Every check that
  // reads the request must therefore go through here and fill it anew.
  bool Check(std::vector<const char*> names, uint32_t mode) {
    request.names = names.data();
    request.count = static_cast<uint32_t>(names.size());
    request.bufferMode = mode;
    return linker.CheckTransformFeedback(options, outputs);
  }
  Builder b;
  SymbolMapByName outputs;
  _tf_varyings_t request = {};
  // In order: the components allowed in interleaved mode, the slots in separate mode and the
  // components per slot, as the cases below show.
  _tf_limits_t limits = {64, 4, 4};
  ShLinkerOptions options = {};
  TKyvLinker linker;
};

TEST_F(LinkerSymbolsTransformFeedback, Outcomes) {
  const std::string separateSlot1 = "Error: Too many components bound for Transform Feedback in SEPARATE mode on slot 1.\n";
  const std::string missing = "Error: Varying nope is linked to Transform Feedback but does not appear in the Vertex Shader.\n";
  const std::string interleaved = "Error: Too many components bound for Transform Feedback in INTERLEAVED mode.\n";
  const std::string tooManyNames = "Error: Too many varyings bound for Transform Feedback in SEPARATE mode.\n";
  // With a, b and c interleaved the sum is 4 + 8 + 6 = 18, which passes at a limit of 18 and fails
  // at 17. In separate mode each name takes the slot of its position: a fills slot 0 exactly,
  // while b needs 8 of the 4 components on slot 1. A missing name doesn't suppress the limit check
  // on what was counted before it.
  struct Case {
    const char* title;
    std::vector<const char*> names;
    uint32_t mode;
    _tf_limits_t limits;
    bool ok;
    std::string log;
  } cases[] = {
      {"separate: only slot 1 is over", {"a", "b"}, SH_TF_SEPARATE, {64, 2, 4}, false, separateSlot1},
      {"separate within the slots", {"a", "a"}, SH_TF_SEPARATE, {0, 2, 4}, true, ""},
      {"interleaved at the maximum", {"a", "b", "c"}, SH_TF_INTERLEAVED, {18, 0, 0}, true, ""},
      {"interleaved above it", {"a", "b", "c"}, SH_TF_INTERLEAVED, {17, 0, 0}, false, interleaved},
      // The walk stops at the missing name: b is not counted against 5.
      {"missing name stops the walk", {"a", "nope", "b"}, SH_TF_INTERLEAVED, {5, 0, 0}, false, missing},
      {"counts still checked after it", {"b", "nope", "a"}, SH_TF_INTERLEAVED, {5, 0, 0}, false, missing + interleaved},
      {"other modes only look names up", {"a", "b", "c"}, 0, {0, 0, 0}, true, ""},
      {"other modes report a missing name", {"nope"}, 0, {0, 0, 0}, false, missing},
      {"more names than slots", {"a", "a", "a"}, SH_TF_SEPARATE, {0, 2, 4}, false, tooManyNames},
      {"zero slots, no names", {}, SH_TF_SEPARATE, {0, 0, 0}, true, ""},
      {"zero slots, one name", {"a"}, SH_TF_SEPARATE, {0, 0, 0}, false, tooManyNames},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // One linker serves all cases and its log accumulates, so it is emptied before each exact
    // comparison.
    linker.getInfoSink().info.erase();
    limits = c.limits;
    EXPECT_EQ(Check(c.names, c.mode), c.ok);
    EXPECT_EQ(Info(linker), c.log);
  }
}

TEST_F(LinkerSymbolsTransformFeedback, NoRequestOrNoLimits) {
  // Without a request there is nothing to check, and the call succeeds whatever the limits are.
  options.tfVaryings = nullptr;
  EXPECT_TRUE(linker.CheckTransformFeedback(options, outputs));
  options.tfVaryings = &request;
  options.tfLimits = nullptr;
  // A request that comes without its limits is refused, not read blindly.
  EXPECT_FALSE(Check({"a"}, SH_TF_INTERLEAVED));
  EXPECT_EQ(Info(linker), "Error: Transform Feedback is requested without its limits.\n");
}

class LinkerSymbolsPacking : public ::testing::Test {
 protected:
  // Returns the number of rows in use, or a negative code on failure. The map drops duplicate
  // names, and sorted is refilled on each call, so a second Pack in one test starts from its own
  // symbols only. The symbols stay in sorted for ExpectPlaced.
  int Pack(std::vector<Symbol*> symbols, int limit, bool noPacking = false) {
    SymbolMapByName map;
    for (Symbol* s : symbols) map[s->GetName()] = s;
    CreateSortedSymbols(sorted, map);
    return linker.PackVariables(sorted, 0, limit, noPacking);
  }
  Symbol* Uniform(const std::string& name, uint32_t dimension, uint32_t precision = EbpHigh,
                  uint32_t arraySize = 1) {
    return b.Sym(name, Shape(dimension, precision, arraySize), SF_UNIFORM);
  }
  Builder b;
  std::vector<Symbol*> sorted;
  TKyvLinker linker;
};

TEST_F(LinkerSymbolsPacking, SmallItemsShareRegisters) {
  // The vec4 fills row 0, the vec3 takes x to z of row 1, and the scalar fits into the w that is
  // left, so two rows are enough.
  EXPECT_EQ(Pack({b.Varying("a", SD_VEC4), b.Varying("b", SD_VEC3), b.Varying("c", SD_SCALAR)}, 8), 2);
  ExpectPlaced(sorted, {{"a", 0, 0}, {"b", 1, 0}, {"c", 1, 3}});
}

TEST_F(LinkerSymbolsPacking, ReducedPrecisionFollowsFullPrecision) {
  // The full-precision vec4 goes first although it is given last. The reduced-precision items
  // start on a fresh row after it and stack down x/y, because there is still room there: 1 + 2 = 3
  // rows.
  EXPECT_EQ(Pack({b.Varying("m1", SD_VEC2, EbpMedium), b.Varying("m2", SD_VEC2, EbpMedium), b.Varying("h", SD_VEC4)}, 8),
            3);
  ExpectPlaced(sorted, {{"h", 0, 0}, {"m1", 1, 0}, {"m2", 2, 0}});
}

TEST_F(LinkerSymbolsPacking, PairsFillTheZWColumnsFromTheBottom) {
  std::vector<Symbol*> pairs;
  for (int i = 0; i < 8; ++i) pairs.push_back(b.Varying("v" + std::to_string(i), SD_VEC2));
  // Four rows hold eight pairs exactly: v0 to v3 go down x/y, then v4 starts at z/w of row 3 and
  // v7 ends at row 0. The ninth pair has no free cells left.
  EXPECT_EQ(Pack(pairs, 4), 4);
  ExpectPlaced(sorted, {{"v0", 0, 0}, {"v1", 1, 0}, {"v2", 2, 0}, {"v3", 3, 0},
                        {"v4", 3, 2}, {"v5", 2, 2}, {"v6", 1, 2}, {"v7", 0, 2}});
  // One pair more does not fit.
  pairs.push_back(b.Varying("v8", SD_VEC2));
  EXPECT_EQ(Pack(pairs, 4), -1);
}

TEST_F(LinkerSymbolsPacking, FlatItemsTakeWholeRows) {
  // The flat scalar blocks all of row 0, so s can't use its y column and moves to row 1.
  EXPECT_EQ(Pack({b.Varying("f", SD_SCALAR, EbpHigh, true), b.Varying("s", SD_SCALAR)}, 8), 2);
  ExpectPlaced(sorted, {{"f", 0, 0}, {"s", 1, 0}});
  // A flat matrix takes four rows per element.
  EXPECT_EQ(Pack({b.Varying("m", SD_MAT2X2, EbpHigh, true), b.Varying("v", SD_VEC2)}, 8), 5);
  ExpectPlaced(sorted, {{"m", 0, 0}, {"v", 4, 0}});
}

TEST_F(LinkerSymbolsPacking, UniformsShareRowsAndMatricesTakeColumns) {
  // Uniform scalars go to the column with the most rows left.
  EXPECT_EQ(Pack({Uniform("a", SD_SCALAR), Uniform("b", SD_SCALAR), Uniform("c", SD_SCALAR),
                  Uniform("d", SD_SCALAR), Uniform("e", SD_SCALAR)},
                 8),
            2);
  ExpectPlaced(sorted, {{"a", 0, 0}, {"b", 0, 1}, {"c", 0, 2}, {"d", 0, 3}, {"e", 1, 0}});
  // A mat2x3 is packed as 3 by 3; the mat4 goes first.
  EXPECT_EQ(Pack({Uniform("m23", SD_MAT2X3), Uniform("m4", SD_MAT4X4)}, 16), 7);
  ExpectPlaced(sorted, {{"m4", 0, 0}, {"m23", 4, 0}});
  // A uniform array counts up to its highest used element.
  Symbol* arr = Uniform("arr", SD_VEC4, EbpHigh, 10);
  // Marking element 2 makes the array count as elements 0 to 2, three rows instead of its declared
  // ten, so z lands in row 3.
  arr->AddArrayElementUsed(2);
  EXPECT_EQ(Pack({arr, Uniform("z", SD_VEC4)}, 16), 4);
  ExpectPlaced(sorted, {{"arr", 0, 0}, {"z", 3, 0}});
  // A structure takes its registers, before everything else.
  EXPECT_EQ(Pack({Uniform("a", SD_MAT4X4), b.Sym("s", Struct(3, 2))}, 16), 10);
  ExpectPlaced(sorted, {{"s", 0, 0}, {"a", 6, 0}});
}

TEST_F(LinkerSymbolsPacking, PairsAtTheBottomStayCounted) {
  // a takes x/y of rows 0-2, b the z/w columns of rows 2-4 from the bottom,
  // c x/y of row 3: the rows in use still reach the bottom pair.
  auto used = [&](const std::string& name, uint32_t size, int highest) {
    // The packed size is highest + 1, not size; each call here marks the last element, so the
    // whole array counts.
    Symbol* s = Uniform(name, SD_VEC2, EbpHigh, size);
    s->AddArrayElementUsed(highest);
    return s;
  };
  // After a, only rows 3 and 4 are free in x/y, too few for the three rows of b, so b goes to z/w
  // from the bottom. Placing c in row 3 must not lower the count from 5 to 4, or rows that b uses
  // would be handed out again.
  EXPECT_EQ(Pack({used("a", 3, 2), used("b", 3, 2), Uniform("c", SD_VEC2)}, 5), 5);
  ExpectPlaced(sorted, {{"a", 0, 0}, {"b", 2, 2}, {"c", 3, 0}});
  // A four-column item never takes cells of the bottom pair: row 3's z and w
  // belong to b.
  EXPECT_EQ(Pack({used("a", 3, 2), used("b", 2, 1), Uniform("c", SD_BVEC4)}, 4), -2);
}

TEST_F(LinkerSymbolsPacking, IndexableTemporariesFollowTheirRegister) {
  Symbol* held = b.Varying("t", SD_VEC4, EbpMedium);
  held->SetITempAssociation(2, 8300, 8300, 0);
  // The reduced-precision file begins after the one register of h, so held gets register 0 + 1 =
  // 1, while its start registers below stay relative to that file and read 0.
  EXPECT_EQ(Pack({held, b.Varying("h", SD_VEC4)}, 8), 2);
  EXPECT_EQ(held->GetILID(), 1u);
  // The start registers keep the reduced file's own numbering.
  EXPECT_EQ(held->GetITempStartReg(), 0u);
  EXPECT_EQ(held->GetStructStartReg(), 0);
  EXPECT_EQ(held->GetITempSize(), 1u);
}

TEST_F(LinkerSymbolsPacking, Failures) {
  Symbol* long_ = Uniform("u", SD_VEC4, EbpHigh, 300);
  // Element 256 makes 257 rows count. That is within the limit of 300 passed below, so the failure
  // has to come from the packer's own number of rows.
  long_->AddArrayElementUsed(256);
  struct Case {
    const char* title;
    std::vector<Symbol*> symbols;
    int limit;
    bool noPacking;
    // The code tells the kinds of failure apart: -1 when varyings don't fit, -2 when uniforms
    // don't, and -3 for a symbol that can't be packed at all. In the two-file cases each precision
    // fits alone, but 4 + 4 = 8 rows exceed the limit of 4.
    int result;
  } cases[] = {
      {"varying array past the limit", {b.Varying("v", SD_VEC4, EbpHigh, false, 5)}, 4, false, -1},
      {"uniform array past the rows there are", {long_}, 300, false, -2},
      {"a uniform block cannot be packed", {b.Sym("blk", Shape(SD_UNIFORM_BUFFER))}, 4, false, -3},
      {"a three-column item past the limit", {b.Varying("v", SD_MAT3X3, EbpHigh, false, 2)}, 4, false, -1},
      {"no packing: a pair past the limit",
       {Uniform("a", SD_VEC2), Uniform("b", SD_VEC2)}, 1, true, -2},
      // Both files filled to the limit are more than the limit.
      {"two full files",
       {b.Varying("h0", SD_VEC4), b.Varying("h1", SD_VEC4), b.Varying("h2", SD_VEC4), b.Varying("h3", SD_VEC4),
        b.Varying("m0", SD_VEC4, EbpMedium), b.Varying("m1", SD_VEC4, EbpMedium),
        b.Varying("m2", SD_VEC4, EbpMedium), b.Varying("m3", SD_VEC4, EbpMedium)},
       4, false, -1},
      {"two full files of uniforms",
       {Uniform("h0", SD_VEC4), Uniform("h1", SD_VEC4), Uniform("m0", SD_VEC4, EbpMedium),
        Uniform("m1", SD_VEC4, EbpMedium)},
       2, false, -2},
      // The single-column fallback runs down column x past the limit.
      {"floats past the limit",
       {b.Varying("f0", SD_SCALAR), b.Varying("f1", SD_SCALAR), b.Varying("f2", SD_SCALAR)}, 2, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(Pack(c.symbols, c.limit, c.noPacking), c.result);
  }
  // Passed to PackVariables directly, because Pack reads the name of each symbol. One null entry
  // makes the result 0, even though the valid vec4 comes before it.
  std::vector<Symbol*> withNull = {b.Varying("v", SD_VEC4), nullptr};
  EXPECT_EQ(linker.PackVariables(withNull, 0, 4, false), 0);
}

TEST_F(LinkerSymbolsPacking, SortOrder) {
  // Heavier shapes first, then more elements, then names; samplers and empty
  // arrays are left out.
  Symbol* arrayOfThree = Uniform("vec3s", SD_VEC3, EbpHigh, 5);
  // Used up to element 2, this array weighs three elements and sorts ahead of the single vec3s.
  // The next array has no element marked and ties with a3 at one, so the name decides between
  // them.
  arrayOfThree->AddArrayElementUsed(2);
  Symbol* arrayOfOne = Uniform("vec3one", SD_VEC3, EbpHigh, 5);
  Symbol* empty = b.Varying("none", SD_VEC4, EbpHigh, false, 0);
  SymbolMapByName map;
  for (Symbol* s : {Uniform("f", SD_SCALAR), Uniform("tex", SD_SAMPLER2D), arrayOfOne, arrayOfThree,
                    Uniform("m", SD_MAT4X4), Uniform("bv", SD_BVEC2), Uniform("iv", SD_IVEC2),
                    Uniform("a3", SD_VEC3), b.Sym("s", Struct(1)), empty}) {
    map[s->GetName()] = s;
  }
  CreateSortedSymbols(sorted, map);
  std::vector<std::string> names;
  for (const Symbol* s : sorted) names.push_back(s->GetName());
  // The map hands the symbols over by name, so this order comes from the sort alone: iv stands
  // before bv although both have two components and bv is first by name.
  EXPECT_EQ(names, (std::vector<std::string>{"s", "m", "vec3s", "a3", "vec3one", "iv", "bv", "f"}));
}

class LinkerSymbolsVaryingMatch : public ::testing::Test {
 protected:
  void SetUp() override {
    // The linker keeps a pointer to these options, so a test can change the limit after SetUp and
    // the next match sees it.
    options.maxVaryingVectors = 8;
    linker.options = &options;
  }
  // The same varying in both stages.
  void Both(const std::string& name, uint32_t dimension, uint32_t precision = EbpHigh) {
    // Three separate symbols carry the name, one per map, so a register shows up in all of them
    // only if the match hands it to each.
    vertex[name] = b.Varying(name, dimension, precision);
    fragment[name] = b.Varying(name, dimension, precision);
    outputs[name] = b.Varying(name, dimension, precision);
  }
  // The linker is a parameter so that the same maps can be run through different linkers.
  bool Match(TKyvLinker& l, const _tf_varyings_t* tf = nullptr) {
    return l.CheckVaryingMatch(vertex, fragment, declared, outputs, tf);
  }
  // Reads the list of the fixture's own linker, not that of another one passed to Match.
  std::vector<ShVaryingInfo>& Records() { return linker.varyingList; }

  Builder b;
  SymbolMapByName vertex, fragment, declared, outputs;
  ShLinkerOptions options = {};
  TKyvLinker linker;
};

TEST_F(LinkerSymbolsVaryingMatch, SurvivorsGetRegistersAndRecords) {
  Both("c", SD_SCALAR);
  Both("a", SD_VEC4);
  Both("b", SD_VEC3);
  // A built-in read by the fragment stage needs no vertex counterpart. It is listed first with
  // semantic 1 and register 0, and takes no room from the packed varyings: a still gets register
  // 0.
  Symbol* point = b.Sym("gl_PointCoord", Shape(SD_VEC2), SF_BUILTIN_VARYING, 0);
  fragment["gl_PointCoord"] = point;
  ASSERT_TRUE(Match(linker)) << Info(linker);
  EXPECT_EQ(Info(linker), "");
  struct Record {
    const char* name;
    uint32_t type;
    uint32_t reg, component, semantic;
  } expected[] = {
      {"gl_PointCoord", 0x8B50, 0, 0, 1}, {"a", 0x8B52, 0, 0, 0}, {"b", 0x8B51, 1, 0, 0}, {"c", 0x1406, 1, 3, 0},
  };
  ASSERT_EQ(Records().size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(Records()[i].name, expected[i].name);
    EXPECT_EQ(Records()[i].type, expected[i].type);
    EXPECT_EQ(Records()[i].ilRegister, expected[i].reg);
    EXPECT_EQ(Records()[i].component, expected[i].component);
    EXPECT_EQ(Records()[i].builtinSemantic, expected[i].semantic);
    EXPECT_EQ(Records()[i].elementCount, 1);
    EXPECT_EQ(Records()[i].isFlat, 0u);
  }
  // Both stages and the vertex output take the packed register.
  for (SymbolMapByName* m : {&vertex, &fragment, &outputs}) {
    // The scalar c shares row 1 with the vec3 b and sits in its w column, so register 1 and field
    // 3 must reach all three symbols.
    EXPECT_EQ((*m)["c"]->GetILID(), 1u);
    EXPECT_EQ((*m)["c"]->GetField(), 3u);
  }
}

TEST_F(LinkerSymbolsVaryingMatch, LargerArrayOfEitherStageIsPacked) {
  // The sizes differ on purpose: three elements against two is no mismatch, and the larger count
  // is reserved for both stages.
  vertex["v"] = b.Varying("v", SD_VEC4, EbpHigh, false, 3);
  fragment["v"] = b.Varying("v", SD_VEC4, EbpHigh, false, 2);
  Symbol* s = b.Sym("s", Struct(3), SF_VARYING);
  vertex["s"] = s;
  fragment["s"] = b.Sym("s", Struct(3), SF_VARYING);
  ASSERT_TRUE(Match(linker)) << Info(linker);
  ASSERT_EQ(Records().size(), 2u);
  EXPECT_STREQ(Records()[0].name, "s");
  EXPECT_EQ(Records()[0].elementCount, 3);
  EXPECT_EQ(Records()[1].elementCount, 3);
  // The structure goes first and takes registers 0 to 2, so v starts at 3 in both stages. Together
  // they make 3 + 3 = 6 elements.
  EXPECT_EQ(Records()[1].ilRegister, 3u);
  EXPECT_EQ(fragment["v"]->GetILID(), 3u);
  int count = 0;
  linker.GetVaryingSizeInElements(count);
  EXPECT_EQ(count, 6);
}

TEST_F(LinkerSymbolsVaryingMatch, MessagesOfTheMatch) {
  Both("good", SD_VEC4);
  // Flat in one stage only, and another shape in the other stage: both are
  // reported and the walk goes on.
  vertex["flat"] = b.Varying("flat", SD_VEC2, EbpHigh, true);
  fragment["flat"] = b.Varying("flat", SD_VEC2);
  vertex["shape"] = b.Varying("shape", SD_VEC2);
  fragment["shape"] = b.Varying("shape", SD_VEC3);
  // Written only: dropped with a warning, the output too.
  Symbol* unread = b.Varying("unread", SD_VEC4);
  vertex["unread"] = unread;
  Symbol* unreadOutput = b.Varying("unread", SD_VEC4);
  // Starts from a real id so that the reset to kNoId below is visible.
  unreadOutput->SetILID(9);
  outputs["unread"] = unreadOutput;
  // Read only but declared by the vertex stage, or never referenced: a warning.
  fragment["declaredOnly"] = b.Varying("declaredOnly", SD_SCALAR);
  // The fragment stage really uses this one, but the vertex stage declares it, which keeps the
  // message at a warning. Without the entry in declared the match would stop with an error, as in
  // ReadButNeverWrittenStopsAtOnce.
  fragment["declaredOnly"]->SetUsedFlag(1);
  declared["declaredOnly"] = b.Varying("declaredOnly", SD_SCALAR);
  fragment["quiet"] = b.Varying("quiet", SD_SCALAR);
  // Captured by transform feedback only: packed without a warning.
  vertex["tf"] = b.Varying("tf", SD_VEC2);
  outputs["tf"] = b.Varying("tf", SD_VEC2);
  const char* names[] = {"tf"};
  _tf_varyings_t request = {names, nullptr, 1, SH_TF_INTERLEAVED};

  EXPECT_FALSE(Match(linker, &request));
  // The whole log is compared, so the order counts too: the messages follow the names, whichever
  // stage a varying comes from.
  EXPECT_EQ(Info(linker),
            "Warning: Varying declaredOnly read in fragment shader, but not written to in vertex shader.\n"
            "Error: Variable flat has mismatched Flat/Smooth qualifiers in vertex and fragment shader.\n"
            "Warning: Varying quiet read in fragment shader, but not written to in vertex shader.\n"
            "Symbol shape is defined with different types in vertex and fragment shaders.\n"
            "Warning: varying unread is written in the vertex shader but not read in the fragment shader or bound "
            "for Transform Feedback.\n");
  EXPECT_EQ(unread->GetILID(), kNoId);
  EXPECT_EQ(unreadOutput->GetILID(), kNoId);
  // The survivors are still packed and listed: flat, good, shape, tf.
  std::vector<std::string> listed;
  for (const ShVaryingInfo& r : Records()) listed.push_back(r.name);
  // A mismatch makes the match fail but doesn't drop the varying, so flat and shape are still
  // listed. The varyings present in one stage only are gone, except tf, which the request keeps
  // alive.
  EXPECT_EQ(listed, (std::vector<std::string>{"flat", "good", "shape", "tf"}));
  EXPECT_NE(outputs["tf"]->GetILID(), kNoId);
  EXPECT_EQ(outputs["tf"]->GetILID(), vertex["tf"]->GetILID());
}

TEST_F(LinkerSymbolsVaryingMatch, ReadButNeverWrittenStopsAtOnce) {
  fragment["a"] = b.Varying("a", SD_VEC4);
  fragment["a"]->SetUsedFlag(1);
  Both("b", SD_VEC4);
  // A flat qualifier in one stage only would add a second message if the walk went past a. The
  // empty record list shows that nothing was packed either.
  vertex["b"]->SetFlatFlag(1);  // not reached
  EXPECT_FALSE(Match(linker));
  EXPECT_EQ(Info(linker), "Error: Varying a read in fragment shader, but not written to in vertex shader.\n");
  EXPECT_TRUE(Records().empty());
}

TEST_F(LinkerSymbolsVaryingMatch, VaryingsThatDoNotFit) {
  // Each case is one step too large: an array of 5 rows against 4, two files of 4 rows each
  // against 4 in total, and five floats against the four columns of a single row.
  struct Case {
    const char* title;
    int limit;
    std::vector<std::pair<uint32_t, uint32_t>> shapes;  // dimension, precision
    uint32_t arraySize;
    std::string log;
  } cases[] = {
      {"an array longer than the limit", 4, {{SD_VEC4, EbpHigh}}, 5,
       "Error: varying variables do not fit in 4 vectors.\n"},
      {"both files full", 4,
       {{SD_VEC4, EbpHigh}, {SD_VEC4, EbpHigh}, {SD_VEC4, EbpHigh}, {SD_VEC4, EbpHigh}, {SD_VEC4, EbpMedium},
        {SD_VEC4, EbpMedium}, {SD_VEC4, EbpMedium}, {SD_VEC4, EbpMedium}},
       1, "Error: varying variables do not fit in 4 vectors.\n"},
      {"five floats in one vector", 1,
       {{SD_SCALAR, EbpHigh}, {SD_SCALAR, EbpHigh}, {SD_SCALAR, EbpHigh}, {SD_SCALAR, EbpHigh}, {SD_SCALAR, EbpHigh}},
       1, "Error: varying variables do not fit in 1 vectors.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // The maps, the log and the linker are shared by the cases; varyings left over from the one
    // before would be packed again and distort the result.
    vertex.clear();
    fragment.clear();
    linker.getInfoSink().info.erase();
    options.maxVaryingVectors = c.limit;
    for (size_t i = 0; i < c.shapes.size(); ++i) {
      const std::string name = "v" + std::to_string(i);
      vertex[name] = b.Varying(name, c.shapes[i].first, c.shapes[i].second, false, c.arraySize);
      fragment[name] = b.Varying(name, c.shapes[i].first, c.shapes[i].second, false, c.arraySize);
    }
    EXPECT_FALSE(Match(linker));
    EXPECT_EQ(Info(linker), c.log);
  }
}

TEST_F(LinkerSymbolsVaryingMatch, Es300ComparesGLTypesFirst) {
  Symbol* asInt = b.Varying("n", SD_SCALAR);
  // Both symbols keep the scalar shape and differ only in basic type, int against float. The GL
  // type has to be updated after the basic type is set, since that is what the second linker
  // compares.
  asInt->SetBasicType(EbtInt);
  asInt->UpdateARBType();
  vertex["n"] = asInt;
  fragment["n"] = b.Varying("n", SD_SCALAR);
  TKyvLinker es100;
  es100.options = &options;
  // A match by shape alone accepts the pair, while the second linker rejects the same maps. Each
  // linker has its own log, so the messages don't mix.
  EXPECT_TRUE(Match(es100)) << Info(es100);
  TKyvLinkerHalti es300;
  es300.options = &options;
  EXPECT_FALSE(Match(es300));
  EXPECT_EQ(Info(es300), "Symbol n is defined with different types in vertex and fragment shaders.\n");
}

}  // namespace
