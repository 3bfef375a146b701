/*
 * Checks a symbol table made of nested levels, where level 0 holds the built-ins and the last
 * level pushed takes new symbols. The first group of tests builds symbols by hand, enters them in
 * a table that already has two levels, and checks keys, ids, lookup flags, dump text and copies.
 * The second group runs scripted changes on a table and on a plain model side by side and compares
 * the two after each step. Functions are entered under a mangled name that lists their parameter
 * types, variables under their plain name, and this decides what a lookup has to ask for.
 */
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frontend/symbol_table.h"
#include "tree_fixture.h"

namespace {

using fetest::ArrayOf;
using fetest::Mat;
using fetest::Scalar;
using fetest::Vec;

class SymbolTable : public fetest::PoolTest {
 protected:
  // The mangled name follows from the parameters added, so a function must be complete before it
  // is inserted. Each parameter gets a type object of its own, because the list passed in lives
  // only for the call. Parameters stay unnamed; a test that needs a name sets it afterwards.
  static TFunction* Function(const char* name, TType ret, std::initializer_list<TType> params) {
    TFunction* f = new TFunction(NewPoolTString(name), ret);
    for (const TType& t : params) {
      TParameter p{nullptr, new TType(t)};
      f->addParameter(p);
    }
    return f;
  }
  static TVariable* Variable(const char* name, TType t) { return new TVariable(NewPoolTString(name), t); }

  // A table with the built-in level and the global level.
  void SetUp() override {
    // The framework calls just this override, so the base fixture's set-up runs only because it is
    // called here.
    fetest::PoolTest::SetUp();
    table = new TSymbolTable;
    // The first push makes level 0, the second level 1. From here on table->insert fills level 1,
    // and tests reach the built-in level through getLevel(0).
    table->push();
    table->push();
  }
  TSymbolTable* table = nullptr;
};

TEST_F(SymbolTable, OverloadsAreMangledEntriesAndShareTheOperator) {
  TFunction* fi = Function("f", Scalar(EbtVoid), {Scalar(EbtInt)});
  TFunction* ff = Function("f", Scalar(EbtVoid), {Scalar(EbtFloat)});
  TFunction* other = Function("fo", Scalar(EbtVoid), {Scalar(EbtFloat)});
  // A variable may share the name f with both functions, since its key is f while theirs are f(i1;
  // and f(f1;.
  TVariable* var = Variable("f", Scalar(EbtFloat));
  EXPECT_EQ(fi->getMangledName(), "f(i1;");
  EXPECT_EQ(ff->getMangledName(), "f(f1;");
  ASSERT_TRUE(table->insert(*fi));
  ASSERT_TRUE(table->insert(*ff));
  ASSERT_TRUE(table->insert(*other));
  ASSERT_TRUE(table->insert(*var));

  const auto& entries = table->getInnermostLevel()->entries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries.count(TString("f(i1;")), 1u);
  EXPECT_EQ(entries.count(TString("f(f1;")), 1u);

  // Both overloads of f take the operator, whatever their parameters. The function fo merely
  // starts with the same letter and must stay unbound, so a match has to cover the name up to the
  // opening parenthesis.
  table->relateToOperator("f", EOpAbs);
  EXPECT_EQ(fi->getBuiltInOp(), EOpAbs);
  EXPECT_EQ(ff->getBuiltInOp(), EOpAbs);
  EXPECT_EQ(other->getBuiltInOp(), EOpNull);
}

TEST_F(SymbolTable, MangledNamesOfParameterLists) {
  struct Case {
    const char* name;
    std::initializer_list<TType> params;
    const char* mangled;
  };
  // A mangled name is the function name, an opening parenthesis and one code per parameter, each
  // closed by a semicolon. For dot with a three-component float vector and a float that gives dot(
  // then vf3; then f1;. Without parameters the name ends at the parenthesis, and an array adds its
  // size in brackets, as in vi2[4];.
  const Case cases[] = {
      {"abs", {Scalar(EbtFloat)}, "abs(f1;"},
      {"dot", {Vec(EbtFloat, 3), Scalar(EbtFloat)}, "dot(vf3;f1;"},
      {"main", {}, "main("},
      {"g", {ArrayOf(Vec(EbtInt, 2), 4), TType(EbtSampler2D)}, "g(vi2[4];s21;"},
  };
  for (const Case& c : cases) {
    // The return type leaves no trace in the mangled name, so functions that differ only in it
    // would get the same key.
    TFunction* f = Function(c.name, Scalar(EbtFloat), c.params);
    EXPECT_EQ(f->getMangledName(), c.mangled);
    EXPECT_EQ(f->getName(), c.name);
  }
  // The parameter code is cached on the parameter's type.
  TFunction* f = Function("abs", Scalar(EbtFloat), {Scalar(EbtFloat)});
  ASSERT_NE(f->getParam(0).type->getMangledNameCache(), nullptr);
  EXPECT_EQ(*f->getParam(0).type->getMangledNameCache(), "f1;");
}

// Built-in parameters share their mangled-name codes per type: types that
// differ only in being a matrix, in their column count or in their basic type
// get codes of their own; structures and arrays get none from the table.
TEST_F(SymbolTable, SharedParameterCodesPerPlainType) {
  // This local table hides the fixture's member. It has no level pushed, so shared codes and names
  // work without levels.
  TSymbolTable table;
  struct Case {
    TType type;
    const char* code;  // null: not shared
  };
  const Case cases[] = {
      {Scalar(EbtFloat), "f1;"},         {Vec(EbtFloat, 2), "vf2;"},
      {Mat(2, 2), "mf2x2;"},             {Mat(2, 3), "mf2x3;"},
      {Mat(3, 2), "mf3x2;"},             {Vec(EbtInt, 2), "vi2;"},
      {Vec(EbtUInt, 2), "vu2;"},         {TType(EbtSampler2D), "s21;"},
      {TType(EbtISampler2D), "is21;"},   {ArrayOf(Vec(EbtFloat, 2), 3), nullptr},
      {fetest::Struct("S", {Scalar(EbtFloat)}), nullptr},
  };
  for (int round = 0; round < 2; ++round) {
    // Starts empty each round: the second round is expected to return the first round's pointers,
    // which would trip the inequality check below if they were kept.
    std::vector<const TString*> seen;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.code != nullptr ? c.code : "not shared");
      const TString* code = table.sharedParameterCode(c.type);
      if (c.code == nullptr) {
        EXPECT_EQ(code, nullptr);
        continue;
      }
      ASSERT_NE(code, nullptr);
      EXPECT_EQ(*code, c.code);
      // Compares addresses, not text: two different types must not end up with one string object.
      for (const TString* other : seen) EXPECT_NE(code, other);
      seen.push_back(code);
      // The same type again, in a new object, is the same string.
      EXPECT_EQ(table.sharedParameterCode(TType(c.type)), code);
    }
  }
  // Names are shared by the text they come from.
  static const char kCoord[] = "coord";
  // Both requests pass the one array kCoord, so this checks the same pointer twice, not equal text
  // held at another address.
  TString* name = table.sharedParameterName(kCoord);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(*name, "coord");
  EXPECT_EQ(table.sharedParameterName(kCoord), name);
  EXPECT_NE(table.sharedParameterName("lod"), name);
}

TEST_F(SymbolTable, DuplicateInsertFailsButAdvancesTheId) {
  TVariable* a = Variable("a", Scalar(EbtFloat));
  TVariable* dup = Variable("a", Scalar(EbtInt));
  TVariable* b = Variable("b", Scalar(EbtFloat));
  EXPECT_TRUE(table->insert(*a));
  // The id is handed out even though the level refuses the name, so the rejected symbol takes 2
  // and b gets 3. The ids of the symbols a table holds can therefore have gaps.
  EXPECT_FALSE(table->insert(*dup));
  EXPECT_TRUE(table->insert(*b));
  EXPECT_EQ(a->getUniqueId(), 1);
  EXPECT_EQ(dup->getUniqueId(), 2);
  EXPECT_EQ(b->getUniqueId(), 3);
  EXPECT_EQ(table->find(TString("a")), a);  // the first symbol stays

  // With no level to insert into, the call fails without handing out an id, and the counter stays
  // at 0.
  TSymbolTable empty;
  EXPECT_FALSE(empty.insert(*b));
  EXPECT_EQ(empty.getUniqueId(), 0);
}

TEST_F(SymbolTable, LookupThroughScopes) {
  TVariable* builtin = Variable("gl_Position", Vec(EbtFloat, 4));
  // Goes straight to level 0, because table->insert would put it in the innermost level.
  table->getLevel(0)->insert(*builtin);
  TVariable* global = Variable("x", Scalar(EbtFloat));
  TVariable* other = Variable("y", Scalar(EbtFloat));
  table->insert(*global);
  table->insert(*other);
  // Level 2 becomes the innermost, so the second x shadows the one in level 1 instead of clashing
  // with it.
  table->push();
  TVariable* local = Variable("x", Scalar(EbtInt));
  table->insert(*local);

  struct Case {
    const char* name;
    TSymbol* symbol;
    bool builtIn;
    bool sameScope;
  };
  // builtIn tells whether the search ended at level 0, sameScope whether it ended at the innermost
  // level. With three levels, y is found in level 1 and is neither.
  const Case cases[] = {
      {"x", local, false, true},
      {"y", other, false, false},
      {"gl_Position", builtin, true, false},
      {"missing", nullptr, true, false},  // a complete miss leaves builtIn true
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both flags start at the opposite of the expected value, so a find that forgets to write one
    // of them fails the test.
    bool builtIn = !c.builtIn;
    bool sameScope = !c.sameScope;
    EXPECT_EQ(table->find(TString(c.name), &builtIn, &sameScope), c.symbol);
    EXPECT_EQ(builtIn, c.builtIn);
    EXPECT_EQ(sameScope, c.sameScope);
  }
  EXPECT_EQ(table->find(TString("x")), local);  // flags are optional

  // Dropping level 2 uncovers the global x, and level 1 is the innermost again, so sameScope turns
  // true.
  table->pop();
  bool builtIn = true;
  bool sameScope = false;
  EXPECT_EQ(table->find(TString("x"), &builtIn, &sameScope), global);
  EXPECT_FALSE(builtIn);
  EXPECT_TRUE(sameScope);

  // With only the built-in level, a miss is in the same scope.
  TSymbolTable one;
  // Level 0 is both the built-in and the innermost level here, so a miss that ends there sets both
  // flags.
  one.push();
  EXPECT_EQ(one.find(TString("nothing"), &builtIn, &sameScope), nullptr);
  EXPECT_TRUE(builtIn);
  EXPECT_TRUE(sameScope);
}

TEST_F(SymbolTable, TooManyLevelsOrNoneAnswerNullAndLeaveTheFlags) {
  TVariable* v = Variable("v", Scalar(EbtFloat));
  table->getLevel(0)->insert(*v);
  // SetUp made 2 levels and the loop adds 255, which gives 257, the largest count at which this
  // test expects a lookup to work.
  for (int i = 2; i < 257; ++i) table->push();
  ASSERT_EQ(table->getLevelCount(), 257);
  bool builtIn = false;
  bool sameScope = true;
  EXPECT_EQ(table->find(TString("v"), &builtIn, &sameScope), v);
  EXPECT_TRUE(builtIn);
  EXPECT_FALSE(sameScope);

  table->push();  // 258 levels
  // Set to the opposite of what the successful lookup wrote, so that values left alone can be told
  // from values written again.
  builtIn = false;
  sameScope = true;
  EXPECT_EQ(table->find(TString("v"), &builtIn, &sameScope), nullptr);
  EXPECT_FALSE(builtIn);
  EXPECT_TRUE(sameScope);

  // The flags still hold false and true from the lookup above, and a table without levels must
  // leave them so too.
  TSymbolTable none;
  EXPECT_EQ(none.find(TString("v"), &builtIn, &sameScope), nullptr);
  EXPECT_FALSE(builtIn);
  EXPECT_TRUE(sameScope);
}

TEST_F(SymbolTable, DumpWritesLevelsInnermostFirst) {
  // Entered in an order that differs from the expected text: u goes in before c, yet c is printed
  // first, because a level is written in name order. A function's line gives its plain name, its
  // return type and its mangled name.
  table->getLevel(0)->insert(*Function("abs", Scalar(EbtFloat), {Scalar(EbtFloat)}));
  table->insert(*Variable("u", ArrayOf(Vec(EbtFloat, 4, EvqUniform), 2)));
  table->insert(*Variable("c", Scalar(EbtInt, EvqConst)));
  TInfoSink sink;
  table->dump(sink);
  EXPECT_EQ(sink.debug.str(),
            "LEVEL 1\n"
            "c: const int\n"
            "u: uniform float[0]\n"
            "LEVEL 0\n"
            "abs: float abs(f1;\n");
  EXPECT_EQ(sink.info.str(), "");
}

TEST_F(SymbolTable, CopyTableClonesEveryLevel) {
  TVariable* c = Variable("k", Vec(EbtFloat, 2, EvqConst));
  constUnion* values = new constUnion[2];
  values[0].setFConst(1.5f);
  values[1].setFConst(2.5f);
  c->setConstPointer(values);
  c->setExtensionMask(0x4);
  table->getLevel(0)->insert(*c);
  TFunction* f = Function("f", Scalar(EbtFloat), {Vec(EbtFloat, 3)});
  // Function leaves parameters unnamed; one is named here so that the copy has a name to carry
  // over.
  f->getParam(0).name = NewPoolTString("p");
  f->relateToOperator(EOpLength);
  f->setDefined();
  table->getLevel(0)->insert(*f);
  table->insert(*Variable("g", Scalar(EbtInt)));

  TSymbolTable copy;
  copy.copyTable(*table);
  // The id counter is copied along with the symbols, so numbering in the copy goes on from where
  // the source stood.
  EXPECT_EQ(copy.getUniqueId(), table->getUniqueId());
  ASSERT_EQ(copy.getLevelCount(), 2);

  auto* ck = static_cast<TVariable*>(copy.getLevel(0)->find(TString("k")));
  ASSERT_NE(ck, nullptr);
  // The clone is a new object with a new name string and a new constant array, but it keeps the
  // unique id, which therefore identifies a symbol across copies.
  EXPECT_NE(ck, c);
  EXPECT_NE(ck->getNamePointer(), c->getNamePointer());
  EXPECT_EQ(ck->getUniqueId(), c->getUniqueId());
  EXPECT_EQ(ck->getExtensionMask(), 0x4u);
  ASSERT_NE(ck->getConstPointer(), nullptr);
  EXPECT_NE(ck->getConstPointer(), values);
  EXPECT_EQ(ck->getConstPointer()[0].getFConst(), 1.5f);
  EXPECT_EQ(ck->getType().getLocationId(), -1);

  // The copied level is keyed by mangled names as well, so the plain name f would not find this
  // function.
  auto* cf = static_cast<TFunction*>(copy.getLevel(0)->find(TString("f(vf3;")));
  ASSERT_NE(cf, nullptr);
  EXPECT_EQ(cf->getMangledName(), "f(vf3;");
  EXPECT_EQ(cf->getBuiltInOp(), EOpLength);
  EXPECT_TRUE(cf->isDefined());
  ASSERT_EQ(cf->getParamCount(), 1);
  EXPECT_NE(cf->getParam(0).type, f->getParam(0).type);
  EXPECT_EQ(*cf->getParam(0).type, Vec(EbtFloat, 3));
  ASSERT_NE(cf->getParam(0).name, nullptr);
  EXPECT_EQ(*cf->getParam(0).name, "p");
  EXPECT_NE(copy.getLevel(1)->find(TString("g")), nullptr);
}

// Lookups answer from an index kept beside each level's name-ordered map. The
// cases below run sequences of scope and level changes on a table whose level
// 0 may share a set of kept functions, and after every step compare what the
// table finds for every name of the case (those never entered too) with a
// plain model of the scopes, and each level's entries with the model's names
// in order.
class SymbolIndex : public fetest::PoolTest {
 protected:
  enum class Op {
    kInsert,      // a variable of the name, innermost; false when the model has it there
    kInsertBuiltIn,  // a variable of the name into level 0
    kInsertMany,  // 300 variables "m0".."m299", innermost (the index grows several times)
    kPush,
    kPop,
    kRelate,  // an operator bound on level 0: a sharing level takes copies
    kCopy,    // the table replaced by its copy
  };
  struct Step {
    Op op;
    // Read only by kInsert and kInsertBuiltIn; the other operations ignore it.
    const char* name;
  };
  struct Case {
    const char* title;
    bool share;  // level 0 starts sharing the kept functions
    std::vector<Step> steps;
  };

  // Two distinct names with the same hash, so that they meet in every size
  // of the index: "#A" and "#B" in a case stand for them.
  static std::pair<std::string, std::string> CollidingNames() {
    // Maps each hash to the first name that produced it.
    std::unordered_map<uint32_t, std::string> seen;
    // A fixed seed, so each run tries the same names and finds the same pair.
    uint32_t state = 12345;
    // With 32-bit hashes that spread evenly, about 77,000 names already give an even chance of a
    // collision, so a million tries leave little room for failure.
    for (int i = 0; i < 1000000; ++i) {
      std::string name;
      for (int j = 0; j < 7; ++j) {
        state = state * 1103515245u + 12345u;
        // Takes bits 16 to 30 because the low bits of this kind of generator repeat after short
        // periods.
        name += static_cast<char>('a' + ((state >> 16) & 0x7fff) % 26);
      }
      const uint32_t hash = TSymbolTableLevel::hashName(name.data(), name.size());
      // emplace keeps an existing entry, so on a repeated hash the iterator points at the earlier
      // name. Comparing the texts rules out the generator having produced one name twice.
      auto [it, fresh] = seen.emplace(hash, name);
      if (!fresh && it->second != name) return {it->second, name};
    }
    return {};
  }
};

TEST_F(SymbolIndex, LookupsAgreeWithTheScopesAfterEveryChange) {
  const auto [collideA, collideB] = CollidingNames();
  ASSERT_FALSE(collideA.empty()) << "no two names with one hash found";
  // The colliding names are known only at run time, so the tables of steps carry placeholders that
  // are replaced here.
  const auto spell = [&](const char* name) -> std::string {
    if (std::string(name) == "#A") return collideA;
    if (std::string(name) == "#B") return collideB;
    return name;
  };

  // In the first case level 1 takes A with id 1, then level 2 takes B with 2 and A with 3. After
  // the pop A must be found as 1 again and B not at all, until B enters level 1 with id 4; the
  // last B is refused as a duplicate.
  const Case cases[] = {
      {"colliding names apart and together",
       false,
       {{Op::kInsert, "#A"}, {Op::kPush, ""}, {Op::kInsert, "#B"}, {Op::kInsert, "#A"}, {Op::kPop, ""},
        {Op::kInsert, "#B"}, {Op::kInsert, "#B"}}},
      {"shadowing through deep scopes",
       false,
       {{Op::kInsert, "x"}, {Op::kPush, ""}, {Op::kInsert, "y"}, {Op::kPush, ""}, {Op::kInsert, "x"},
        {Op::kPush, ""}, {Op::kPush, ""}, {Op::kInsert, "y"}, {Op::kPop, ""}, {Op::kPop, ""}, {Op::kPop, ""},
        {Op::kInsert, "x"}, {Op::kPop, ""}}},
      {"a growing level with duplicates and a collision",
       false,
       {{Op::kPush, ""}, {Op::kInsert, "#A"}, {Op::kInsertMany, ""}, {Op::kInsert, "m17"},
        {Op::kInsert, "#B"}, {Op::kInsertMany, ""}, {Op::kPush, ""}, {Op::kInsertMany, ""}, {Op::kPop, ""},
        {Op::kCopy, ""}, {Op::kInsert, "m299"}, {Op::kInsert, "m300"}}},
      {"a sharing level 0, its own names, copies",
       true,
       {{Op::kInsertBuiltIn, "kept(f1;"}, {Op::kInsertBuiltIn, "#A"}, {Op::kInsertBuiltIn, "#B"},
        {Op::kInsertBuiltIn, "own(f1;"}, {Op::kInsertBuiltIn, "#B"}, {Op::kInsert, "kept(f1;"},
        {Op::kInsert, "own"}, {Op::kInsert, "#B"}, {Op::kPush, ""},
        {Op::kInsert, "kept(f1;"}, {Op::kCopy, ""}, {Op::kInsert, "kept(vf2;"}, {Op::kPop, ""},
        {Op::kInsert, "own"}}},
      {"a sharing level 0 taking copies",
       true,
       {{Op::kInsertBuiltIn, "own(f1;"}, {Op::kInsert, "own"}, {Op::kRelate, ""},
        {Op::kInsertBuiltIn, "kept(f1;"}, {Op::kInsertBuiltIn, "#B"}, {Op::kInsertBuiltIn, "#A"},
        {Op::kInsert, "kept(f1;"}, {Op::kInsert, "#A"}, {Op::kInsert, "#B"}, {Op::kInsertMany, ""},
        {Op::kCopy, ""}, {Op::kInsert, "kept(vf2;"}}},
  };

  // The kept functions: the ids 1 to 3 their declaration gave them, the
  // first colliding name among them.
  TSymbolTable kept;
  kept.push();
  // The null entry stands for the first colliding name, which has no literal to write here.
  const char* const keptNames[] = {"kept(f1;", "kept(vf2;", nullptr};
  for (const char* name : keptNames) {
    const std::string text = name != nullptr ? name : collideA;
    ASSERT_TRUE(kept.insert(*new TVariable(NewPoolTString(text.c_str()), fetest::Scalar(EbtFloat))));
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // The model: per level, each name's unique id.
    std::vector<std::map<std::string, int>> model(2);
    // Held by pointer because kCopy replaces the whole table in the middle of a case.
    TSymbolTable* table = new TSymbolTable;
    table->push();
    table->push();
    // The names looked up after each step. Those listed here are asked for even before, or
    // without, being entered; m300 is the neighbour just past the names kInsertMany makes.
    std::set<std::string> names = {collideA, collideB, "absent", "m300"};
    if (c.share) {
      table->getLevel(0)->shareEntries(kept.getLevel(0));
      // Sharing brings in symbols with ids 1 to 3. Moving the counter past them keeps later ids
      // distinct, which matters because the model tells symbols apart by id alone.
      table->setUniqueId(kept.getUniqueId());
      int id = 0;
      for (const char* name : keptNames) {
        model[0][name != nullptr ? name : collideA] = ++id;
        names.insert(name != nullptr ? name : collideA);
      }
    }
    const auto insert = [&](const std::string& name, bool builtIn) {
      names.insert(name);
      TVariable* v = new TVariable(NewPoolTString(name.c_str()), fetest::Scalar(EbtInt));
      std::map<std::string, int>& level = builtIn ? model.front() : model.back();
      // Read from the model before it changes: the insert must succeed exactly when that level
      // lacks the name.
      const bool expected = level.count(name) == 0;
      if (builtIn) {
        // Inserting into a level directly bypasses the table's counter, so the id is set by hand.
        // It lies above the ids the table reaches in the sharing cases: with seven names known,
        // own(f1; gets 1007.
        v->setUniqueId(1000 + static_cast<int>(names.size()));
        EXPECT_EQ(table->getLevel(0)->insert(*v), expected) << name;
      } else {
        EXPECT_EQ(table->insert(*v), expected) << name;
      }
      if (expected) level[name] = v->getUniqueId();
    };
    for (size_t s = 0; s < c.steps.size(); ++s) {
      const Step& step = c.steps[s];
      SCOPED_TRACE("step " + std::to_string(s));
      switch (step.op) {
        case Op::kInsert:
          insert(spell(step.name), false);
          break;
        case Op::kInsertBuiltIn:
          insert(spell(step.name), true);
          break;
        case Op::kInsertMany:
          for (int i = 0; i < 300; ++i) insert("m" + std::to_string(i), false);
          break;
        case Op::kPush:
          table->push();
          model.emplace_back();
          break;
        case Op::kPop:
          table->pop();
          model.pop_back();
          break;
        case Op::kRelate:
          // The name matches no entry, yet the call must still end the sharing, so the copies have
          // to be found under their old ids afterwards.
          table->getLevel(0)->relateToOperator("none", EOpAbs);
          EXPECT_FALSE(table->getLevel(0)->sharesEntries());
          break;
        case Op::kCopy: {
          TSymbolTable* copy = new TSymbolTable;
          copy->copyTable(*table);
          // The source table goes away at once, so later lookups fail if the copy still leans on
          // it. The model stays as it is, since copying must not change ids.
          delete table;
          table = copy;
          break;
        }
      }
      for (const std::string& name : names) {
        // Zero stands for not found; it cannot be mistaken for a symbol, as the ids in the model
        // start at 1.
        int expected = 0;
        // Runs from the innermost level down to 0 and stops at the first hit, which is the
        // shadowing rule. The decrement inside the test keeps the unsigned index from wrapping
        // within the body.
        for (size_t level = model.size(); level-- > 0 && expected == 0;) {
          auto it = model[level].find(name);
          if (it != model[level].end()) expected = it->second;
        }
        const TSymbol* found = table->find(TString(name.c_str()));
        EXPECT_EQ(found != nullptr ? found->getUniqueId() : 0, expected) << name;
        if (found != nullptr) {
          EXPECT_EQ(found->getMangledName(), name.c_str());
        }
      }
      ASSERT_EQ(table->getLevelCount(), static_cast<int>(model.size()));
      for (size_t level = 0; level < model.size(); ++level) {
        // Checks the walk order as well as the content. A sharing level has to list the kept names
        // and its own merged into one sorted sequence.
        std::vector<std::string> walked;
        for (const auto& entry : table->getLevel(static_cast<int>(level))->entries())
          walked.emplace_back(entry.first.c_str());
        std::vector<std::string> ordered;
        for (const auto& entry : model[level]) ordered.push_back(entry.first);
        EXPECT_EQ(walked, ordered) << "level " << level;
      }
    }
    delete table;
  }
  // No compile's change reached the kept functions.
  EXPECT_EQ(kept.getLevel(0)->entries().size(), 3u);
  EXPECT_EQ(kept.find(TString("own")), nullptr);
  EXPECT_EQ(kept.find(TString(collideB.c_str())), nullptr);
  ASSERT_NE(kept.find(TString(collideA.c_str())), nullptr);
  EXPECT_EQ(kept.find(TString(collideA.c_str()))->getUniqueId(), 3);
}

}  // namespace
