// The texture and derivative functions are built once per stage, version and
// extension switches and shared by the level 0 of every later compile. Each
// compile must see exactly what declaring them afresh gives (symbols, ids,
// operators), and nothing one compile adds to or changes in its level 0 may
// reach the next one.
#include <sstream>
#include <string>
#include <vector>

#include "builtin_fixture.h"

namespace builtintest {
namespace {

// Everything of a function that a compile can see.
std::string Describe(const TFunction& f) {
  std::ostringstream out;
  out << f.getMangledName() << " id " << f.getUniqueId() << " op " << f.getBuiltInOp() << " mask "
      << f.getExtensionMask() << " defined " << f.isDefined() << " returns "
      << f.getReturnType().getCompleteString();
  for (int i = 0; i < f.getParamCount(); ++i) {
    const TParameter& p = f.getParam(i);
    out << " | " << (p.name != nullptr ? p.name->c_str() : "(null)") << " " << p.type->getCompleteString() << " "
        << (p.type->getMangledNameCache() != nullptr ? p.type->getMangledNameCache()->c_str() : "(none)");
  }
  return out.str();
}

std::vector<std::string> Describe(const std::vector<const TFunction*>& functions) {
  std::vector<std::string> out;
  for (const TFunction* f : functions) out.push_back(Describe(*f));
  return out;
}

struct StageCase {
  EShLanguage stage;
  int version;
  bool extensions;  // every extension switch on
  const char* firstVariable;  // the first symbol declared after the functions
};

// Switches change the ES 1.00 operators, so the cases alternate them.
const StageCase kStageCases[] = {
    {EShLangVertex, 100, false, "gl_MaxVertexAttribs"},   {EShLangVertex, 100, true, "gl_MaxVertexAttribs"},
    {EShLangFragment, 100, true, "gl_PointCoord"},        {EShLangFragment, 100, false, "gl_PointCoord"},
    {EShLangVertex, 300, false, "gl_MaxVertexAttribs"},   {EShLangFragment, 300, true, "gl_PointCoord"},
    {EShLangVertex, 100, false, "gl_MaxVertexAttribs"},   {EShLangFragment, 100, true, "gl_PointCoord"},
};

class KeptFunctions : public BuiltinFunctionTest {
 public:
  // For the changes of the case tables.
  using BuiltinFunctionTest::Resolve;
  using BuiltinFunctionTest::table;

 protected:
  // The functions as a table of their own declares them now, in id order, and
  // the id counter that leaves.
  std::vector<std::string> Fresh(EShLanguage stage, int version, int& ids) {
    TSymbolTable* fresh = new TSymbolTable;
    fresh->setIsEs300(version == 300 ? 1 : 0);
    fresh->push();
    DeclareStageFunctions(*fresh, stage);
    ids = fresh->getUniqueId();
    std::swap(fresh, table);
    std::vector<std::string> out = Describe(Functions());
    std::swap(fresh, table);
    return out;
  }
  int IdOf(const char* name) const {
    const TSymbol* s = table->find(TString(name));
    return s != nullptr ? s->getUniqueId() : -1;
  }
};

TEST_F(KeptFunctions, EveryCompileSeesWhatAFreshDeclarationGives) {
  for (int round = 0; round < 2; ++round) {
    for (const StageCase& c : kStageCases) {
      SCOPED_TRACE(::testing::Message() << "round " << round << ", stage " << c.stage << ", version " << c.version
                                        << ", extensions " << c.extensions);
      SetExtensionSupport(c.extensions);
      int ids = 0;
      const std::vector<std::string> expected = Fresh(c.stage, c.version, ids);
      ASSERT_FALSE(expected.empty());
      Compile(c.stage, c.version);
      EXPECT_TRUE(table->getLevel(0)->sharesEntries());
      EXPECT_EQ(Describe(Functions()), expected);
      // The ids go on where the functions' declarations leave them.
      EXPECT_EQ(IdOf(c.firstVariable), ids + 1);
    }
  }
}

// One compile's level 0 is changed in one way; the next compile of the same
// stage and version must not see it.
TEST_F(KeptFunctions, NothingACompileDoesReachesTheNext) {
  const struct {
    const char* what;
    void (*change)(KeptFunctions&);
  } cases[] = {
      {"a standard function declared on demand",
       [](KeptFunctions& t) { ASSERT_NE(t.Resolve("abs", {Scalar(EbtFloat)}), nullptr); }},
      {"an operator given to every texture overload",
       [](KeptFunctions& t) { t.table->getLevel(0)->relateToOperator("texture", EOpAbs); }},
      {"a symbol entered with only level 0 open",
       [](KeptFunctions& t) {
         t.table->pop();
         ASSERT_TRUE(t.table->insert(*new TVariable(NewPoolTString("extra"), Scalar(EbtFloat))));
       }},
      {"calls resolved to texture overloads",
       [](KeptFunctions& t) {
         ASSERT_NE(t.Resolve("texture", {Scalar(EbtSampler2D), Vec(EbtFloat, 2)}), nullptr);
         ASSERT_NE(t.Resolve("textureSize", {Scalar(EbtSampler3D), Scalar(EbtInt)}), nullptr);
       }},
  };
  int ids = 0;
  const std::vector<std::string> expected = Fresh(EShLangFragment, 300, ids);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Compile(EShLangFragment, 300);
    const size_t size = Level0Size();
    const int nextId = table->getUniqueId();
    c.change(*this);
    Compile(EShLangFragment, 300);
    EXPECT_EQ(Describe(Functions()), expected);
    EXPECT_EQ(Level0Size(), size);
    EXPECT_EQ(table->getUniqueId(), nextId);
    EXPECT_EQ(InLevel0("abs(f1;"), nullptr);
    EXPECT_EQ(table->getLevel(0)->find(TString("extra")), nullptr);
  }
}

// Giving an operator to the functions of a level that shares them changes
// that level's own copies: every overload of the name, keeping its id and
// everything else.
TEST_F(KeptFunctions, OperatorBindingOnASharedLevelChangesItsOwnCopies) {
  Compile(EShLangFragment, 300);
  std::vector<std::string> before = Describe(Functions());
  const size_t size = Level0Size();
  const TFunction* shared = InLevel0("textureLod(s21;vf2;f1;");
  ASSERT_NE(shared, nullptr);
  const TOperator sharedOp = shared->getBuiltInOp();

  table->getLevel(0)->relateToOperator("textureLod", EOpAbs);
  EXPECT_FALSE(table->getLevel(0)->sharesEntries());
  EXPECT_EQ(Level0Size(), size);
  EXPECT_EQ(shared->getBuiltInOp(), sharedOp);
  int related = 0;
  for (const TFunction* f : Functions()) {
    if (f->getName() == "textureLod") {
      EXPECT_EQ(f->getBuiltInOp(), EOpAbs) << f->getMangledName();
      ++related;
    }
  }
  // One per sampler with a level-of-detail lookup: 2D, 3D and cube, each in
  // float, int and unsigned form, the 2D shadow and the 2D arrays (three forms).
  EXPECT_EQ(related, 13);
  // The rest is what it was.
  std::vector<std::string> after = Describe(Functions());
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    if (before[i].rfind("textureLod(", 0) != 0) {
      EXPECT_EQ(after[i], before[i]);
    }
  }
}

}  // namespace
}  // namespace builtintest
