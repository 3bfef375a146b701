// The linker object: the factories, the empty state and the queries over
// record lists seeded by the test.
#include <gtest/gtest.h>

#include "linker_builder.h"
#include "sh_interface.h"
#include "translator/translator.h"

namespace {

using linkertest::Builder;

// In this table kinds 0, 3 and 4 give a linker, and kinds 1 and 5 give null. Version 300 selects
// the ES 3.00 class, and scalarKill follows bit 0x10 of the options: 0x10 and 0x11 set it, 0x20
// does not.
TEST(LinkerSymbolsObject, FactoriesMakeTheLinkerOfTheVersion) {
  struct Case {
    int kind, options, version;
    bool made, halti, scalarKill;
  } cases[] = {
      {0, 0, 100, true, false, false}, {3, 0x10, 300, true, true, true}, {4, 0x11, 0, true, false, true},
      {0, 0x20, 300, true, true, false}, {1, 0, 300, false, false, false}, {5, 0x10, 100, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.options << " " << c.version);
    for (bool viaInterface : {false, true}) {
      // Both entry points must agree, so every case runs twice; the interface's ShHandle is cast
      // back to TShHandleBase to put the same questions to either result.
      TShHandleBase* handle = viaInterface
                                  ? static_cast<TShHandleBase*>(ShConstructLinker(c.kind, c.options, c.version))
                                  : ConstructLinker(c.kind, c.options, c.version);
      if (!c.made) {
        EXPECT_EQ(handle, nullptr);
        continue;
      }
      ASSERT_NE(handle, nullptr);
      // getAsLinker() gives a base type, and dynamic_cast shows what the object really is. Asking
      // for TKyvLinkerHalti below checks the class itself and not just the isHalti() answer.
      TKyvLinker* linker = dynamic_cast<TKyvLinker*>(handle->getAsLinker());
      ASSERT_NE(linker, nullptr);
      EXPECT_EQ(linker->isHalti(), c.halti);
      EXPECT_EQ(dynamic_cast<TKyvLinkerHalti*>(linker) != nullptr, c.halti);
      EXPECT_EQ(linker->scalarKill, c.scalarKill);
      EXPECT_FALSE(linker->usesVertexID);
      EXPECT_TRUE(linker->writesPosition);
      EXPECT_EQ(handle->getAsCompiler(), nullptr);
      EXPECT_EQ(handle->getAsUniformMap(), nullptr);
      EXPECT_EQ(linker->GetHasLoop(), false);
      EXPECT_EQ(&linker->getInfoSink(), &linker->getInfoSink());
      EXPECT_EQ(linker->getInfoSink().info.getOutputFlags(), 4);
      EXPECT_EQ(linker->getInfoSink().debug.getOutputFlags(), 4);
      ShDestruct(handle);
    }
  }
}

// Every query of a linker that has not linked.
template <class Linker>
void ExpectEmpty(Linker& linker) {
  // The outputs start at 99 and at a non-null pointer so that a getter which leaves them untouched
  // fails; starting at 0 and nullptr would hide that. The pointer value is only overwritten and
  // compared, never followed.
  int count = 99;
  ShUniformInfo* uniforms = reinterpret_cast<ShUniformInfo*>(1);
  linker.GetUniformList(count, &uniforms);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(uniforms, nullptr);
  ShAttributeInfo* attributes = reinterpret_cast<ShAttributeInfo*>(1);
  // The assignment yields count itself as an lvalue, so this resets it to 99 and passes it by
  // reference in one step.
  linker.GetAttributeList(count = 99, &attributes);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(attributes, nullptr);
  ShVaryingInfo* varyings = reinterpret_cast<ShVaryingInfo*>(1);
  linker.GetVaryingList(count = 99, &varyings);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(varyings, nullptr);
  ShSamplerInfo* samplers = reinterpret_cast<ShSamplerInfo*>(1);
  linker.GetSamplerList(count = 99, &samplers);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(samplers, nullptr);
  ShOutputInfo* outputs = reinterpret_cast<ShOutputInfo*>(1);
  linker.GetVsOutputList(count = 99, &outputs);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(outputs, nullptr);
  outputs = reinterpret_cast<ShOutputInfo*>(1);
  linker.GetFsOutputList(count = 99, &outputs);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(outputs, nullptr);
  ShUniformBufferInfo* blocks = reinterpret_cast<ShUniformBufferInfo*>(1);
  linker.GetUniformBufferList(count = 99, &blocks);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(blocks, nullptr);
  linker.GetVaryingSizeInElements(count = 99);
  EXPECT_EQ(count, 0);
  // A stage number that is neither vertex nor fragment. The lookups answer it as they do an empty
  // stage; only GetUniformStoreSize() tells it apart, with -1 instead of 0.
  const EShLanguage other = static_cast<EShLanguage>(2);
  for (EShLanguage stage : {EShLangVertex, EShLangFragment, other}) {
    SCOPED_TRACE(stage);
    EXPECT_EQ(linker.getObjectCode(stage), nullptr);
    EXPECT_EQ(linker.getObjectCodeSize(stage), 0);
    EXPECT_EQ(linker.GetUniformOffset("u", stage), -1);
    EXPECT_EQ(linker.GetUniformType("u", stage), -1);
    EXPECT_EQ(linker.GetAttributeOffset("a", stage), -1);
    EXPECT_EQ(linker.GetVaryingOffset("v", stage), -1);
    EXPECT_EQ(linker.GetVaryingType("v", stage), -1);
  }
  EXPECT_EQ(linker.GetUniformStoreSize(EShLangVertex), 0);
  EXPECT_EQ(linker.GetUniformStoreSize(EShLangFragment), 0);
  EXPECT_EQ(linker.GetUniformStoreSize(other), -1);
}

TEST(LinkerSymbolsObject, NothingBeforeALink) {
  TKyvLinker linker;
  ExpectEmpty(linker);
  TKyvLinkerHalti halti;
  ExpectEmpty(halti);
  // The front-end queries reach the object.
  ShHandle handle = ShConstructLinker(0, 0, 100);
  EXPECT_EQ(ShGetExecutable(handle, EShLangFragment), nullptr);
  EXPECT_EQ(ShGetUniformStoreSize(handle, static_cast<EShLanguage>(2)), -1);
  ShDestruct(handle);
}

// The name is a heap copy because the record goes into a linker list, and clearing that list frees
// its names; a string literal must not end up there.
ShUniformInfo Uniform(const char* name, uint32_t type, int32_t vs, int32_t fs) {
  ShUniformInfo u;
  u.name = ShDuplicateText(name);
  u.type = type;
  u.vsRegister = vs;
  u.fsRegister = fs;
  return u;
}

// Fills the linker's record lists directly, with no link run, so the queries are tested apart from
// the code that builds the lists.
class LinkerSymbolsSeeded : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name "shared" appears twice with different types and registers, which lets a test see
    // that the lookup stops at the first; -1 marks a stage that has no register.
    linker.uniformList = {Uniform("shared", 0x8B52, 3, 5), Uniform("fragOnly", 0x1406, -1, 2),
                          Uniform("shared", 0x8B51, 9, 9)};
    ShAttributeInfo a;
    a.name = ShDuplicateText("position");
    a.type = 0x8B52;
    a.ilRegister = 1;
    linker.attributeList = {a};
    ShVaryingInfo array, structure;
    array.name = ShDuplicateText("v");
    array.elementCount = 4;
    structure.name = ShDuplicateText("s");
    structure.elementCount = 3;
    linker.varyingList = {array, structure};
    linker.objectCode[1] = {1, 0x10200, 40};
    linker.uniformStoreSize[0] = 6;
    linker.uniformStoreSize[1] = 10;
  }
  TKyvLinkerHalti linker;
};

TEST_F(LinkerSymbolsSeeded, QueriesReadTheLists) {
  // The first record of a name wins; a fragment-only uniform has no vertex
  // register.
  EXPECT_EQ(linker.GetUniformOffset("shared", EShLangVertex), 3);
  EXPECT_EQ(linker.GetUniformOffset("shared", EShLangFragment), 5);
  EXPECT_EQ(linker.GetUniformType("shared", EShLangFragment), 0x8B52);
  EXPECT_EQ(linker.GetUniformOffset("fragOnly", EShLangVertex), -1);
  EXPECT_EQ(linker.GetUniformOffset("fragOnly", EShLangFragment), 2);
  EXPECT_EQ(linker.GetUniformOffset("fragOnly", static_cast<EShLanguage>(2)), -1);
  EXPECT_EQ(linker.GetUniformOffset("missing", EShLangFragment), -1);
  EXPECT_EQ(linker.GetUniformOffset(nullptr, EShLangFragment), -1);
  // Attributes answer for the vertex stage only.
  EXPECT_EQ(linker.GetAttributeOffset("position", EShLangVertex), 1);
  EXPECT_EQ(linker.GetAttributeType("position", EShLangVertex), 0x8B52);
  EXPECT_EQ(linker.GetAttributeOffset("position", EShLangFragment), -1);
  EXPECT_EQ(linker.GetAttributeType("position", EShLangFragment), -1);
  // The varying v is in the list, yet the query gives -1: SetUp() seeded only its name and element
  // count.
  EXPECT_EQ(linker.GetVaryingOffset("v", EShLangVertex), -1);

  int count = 0;
  linker.GetVaryingSizeInElements(count);
  // The sum over the records, 4 for v and 3 for s, not the number of records, which is 2.
  EXPECT_EQ(count, 7);
  ShUniformInfo* uniforms = nullptr;
  linker.GetUniformList(count, &uniforms);
  EXPECT_EQ(count, 3);
  // The getter hands out the list's own storage, so the pointer holds only until the list is
  // changed or cleared.
  EXPECT_EQ(uniforms, linker.uniformList.data());
  // A stage without code gives null, and the size below counts the vector's elements, here 3, not
  // bytes.
  EXPECT_EQ(linker.getObjectCode(EShLangVertex), nullptr);
  EXPECT_EQ(linker.getObjectCode(EShLangFragment), linker.objectCode[1].data());
  EXPECT_EQ(linker.getObjectCodeSize(EShLangFragment), 3);
  EXPECT_EQ(linker.GetUniformStoreSize(EShLangFragment), 10);

  // Through the front end's entry points.
  ShHandle handle = static_cast<TShHandleBase*>(&linker);
  // The handle was made through TShHandleBase because that is the type it is cast back to; another
  // base of the linker could have a different address.
  EXPECT_EQ(ShGetUniformLocation(handle, EShLangFragment, "fragOnly"), 2);
  EXPECT_EQ(ShGetAttributeLocation(handle, EShLangVertex, "position"), 1);
  EXPECT_EQ(ShGetExecutableSize(handle, EShLangFragment), 3);
}

TEST_F(LinkerSymbolsSeeded, ClearEmptiesEverythingButTheFlags) {
  // writesPosition, set next, gets the opposite of the value the factories give, so a clear() that
  // reset it would show.
  linker.scalarKill = true;
  linker.writesPosition = false;
  linker.getInfoSink().info.append("kept\n");
  ShUniformBufferInfo block;
  block.name = ShDuplicateText("B");
  block.members.push_back(Uniform("m", 0x1406, 0, 0));
  linker.uniformBufferList.push_back(block);
  Builder b;
  // The graph points to a function the local builder owns. The builder is destroyed before the
  // fixture's linker, so clear() must have emptied the graph by then.
  KyvFunction* main = b.Function("main(");
  ASSERT_TRUE(linker.callGraph[0].addFunctionSet({main}, linker.getInfoSink()));
  ASSERT_TRUE(linker.callGraph[0].resolve(linker.getInfoSink()));

  linker.clear();
  ExpectEmpty(linker);
  EXPECT_TRUE(linker.callGraph[0].getFunctions().empty());
  EXPECT_TRUE(linker.scalarKill);
  EXPECT_FALSE(linker.writesPosition);
  // Messages outlive clear(), so the log of an earlier link can still be read.
  EXPECT_EQ(linker.getInfoSink().info.str(), "kept\n");
}

// The ES 3.00 destructor clears before the base destructor clears again;
// every record is freed once (AddressSanitizer, LeakSanitizer).
TEST(LinkerSymbolsObject, HaltiDestructionThroughTheHandle) {
  TShHandleBase* handle = ConstructLinker(0, 0, 300);
  TKyvLinker* linker = static_cast<TKyvLinker*>(handle->getAsLinker());
  linker->uniformList = {Uniform("u", 0x1406, 0, 0)};
  ShSamplerInfo s;
  s.name = ShDuplicateText("t[0]");
  s.baseName = ShDuplicateText("t");
  linker->samplerList.push_back(s);
  // Three records with nothing filled in, so destruction also meets fields left at their defaults.
  linker->fsOutputList.resize(3);
  DeleteLinker(handle);
}

}  // namespace
