// The translator object: node dispatch, error reports, the operand stack,
// ownership of Symbols and the translation of parameter lists.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "frontend/pool_alloc.h"
#include "support/log_capture.h"
#include "translator/stage_compilers.h"
#include "translator/translator.h"
#include "support/translator_fixture.h"

namespace {

// A node of a kind the dispatch does not know.
class OddNode : public TIntermNode {
 public:
  explicit OddNode(int kind) : TIntermNode(kind) {}
  void traverse(TIntermTraverser*) override {}
};

TEST(TranslatorCoreObject, UnknownNodeKindsAreSkipped) {
  TKyvVertexCompiler translator;
  translator.Push(Operand());
  for (int kind : {0, 9, 12, -1}) {
    OddNode node(kind);
    translator.TraverseNode(&node);
  }
  EXPECT_EQ(translator.StackDepth(), 1u);
  EXPECT_TRUE(translator.Succeeded());
  EXPECT_EQ(translator.getInfoSink().info.str(), "");
}

TEST(TranslatorCoreObject, InternalErrorsAreReportedInOrder) {
  vxtest::LogCapture capture;
  TKyvFragmentCompiler translator;
  translator.internalError("first");
  translator.internalError("second");
  EXPECT_EQ(translator.getInfoSink().info.str(),
            "Internal compiler error: first\nInternal compiler error: second\n");
  ASSERT_EQ(capture.lines().size(), 2u);
  const char* messages[] = {"Internal compiler error: first\n", "Internal compiler error: second\n"};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(capture.lines()[i].level, 1);
    EXPECT_EQ(capture.lines()[i].tag, "Vornix-SC");
    EXPECT_EQ(capture.lines()[i].function, "internalError");
    EXPECT_EQ(capture.lines()[i].message, messages[i]);
  }
  EXPECT_FALSE(translator.compile(nullptr));
  EXPECT_FALSE(translator.linkable());
}

TEST(TranslatorCoreObject, ExternalErrorNamesTheLineOnly) {
  vxtest::LogCapture capture;
  TKyvVertexCompilerHalti translator;
  translator.externalError("x", 12);
  EXPECT_EQ(translator.getInfoSink().info.str(), "Line 12: x\n");
  EXPECT_TRUE(capture.lines().empty());
  translator.externalError("y", -3);
  EXPECT_EQ(translator.getInfoSink().info.str(), "Line 12: x\nLine -3: y\n");
  EXPECT_FALSE(translator.Succeeded());
}

TEST(TranslatorCoreObject, PoppingAnEmptyStackReportsOnce) {
  vxtest::LogCapture capture;
  TKyvFragmentCompiler translator;
  Symbol* s = translator.Own(new Symbol(SymbolType(), SF_TEMP, 8192, false));
  Operand op;
  op.symbol = s;
  translator.Push(op);
  EXPECT_EQ(translator.Pop().symbol, s);
  for (int i = 0; i < 3; ++i) {
    const Operand empty = translator.Pop();
    EXPECT_EQ(empty.symbol, nullptr);
    EXPECT_EQ(empty.swizzle, 0x8D1u);
  }
  EXPECT_EQ(translator.getInfoSink().info.str(), "Internal compiler error: operand stack is empty\n");
  EXPECT_EQ(capture.lines().size(), 1u);
  EXPECT_FALSE(translator.Succeeded());
}

TEST(TranslatorCoreObject, SymbolsListedManyTimesAreFreedOnce) {
  // Run under the address sanitizer: every Symbol is freed once, through the
  // owned-Symbol list, whatever refers to it.
  TKyvCompiler* translator = static_cast<TKyvCompiler*>(ConstructCompiler(EShLangFragment, 1));
  Symbol* shared = translator->Own(new Symbol(SymbolType(), SF_TEMP, 4608, false));
  for (int i = 0; i < 2; ++i) {
    KyvFunction* f = new KyvFunction;
    f->globals.push_back(shared);
    f->temps.push_back(shared);
    f->localSymbols[7] = shared;
    translator->functions.push_back(f);
  }
  translator->globalVariables[7] = shared;
  translator->parameterBlocks["f("] = shared;
  translator->GetGlobalFunction().globals.push_back(shared);
  translator->Push(Operand());
  DeleteCompiler(translator);
}

// A translator whose symbol visitor follows the parameter rule of the full
// visitor, so that parameter lists can be translated before it exists.
class ParameterRuleCompiler : public TKyvFragmentCompiler {
 public:
  void TraverseSymbolNode(TIntermSymbol* node) override {
    KyvFunction& f = *currentFunction;
    const unsigned id = static_cast<unsigned>(node->getId());
    auto known = f.localSymbols.find(id);
    if (known != f.localSymbols.end()) {
      PushSymbol(known->second);
      return;
    }
    SymbolType type = GetTypeFromTType(node->getTypePointer());
    const bool structOrMatrix = type.basicType == EbtStruct || type.isMatrix();
    const TQualifier q = node->getQualifier();
    Symbol* s = nullptr;
    bool found = false;
    auto recorded = parameterBlocks.find(f.name);
    if (IsSamplerDimension(type.dimension)) {
      s = new Symbol(type, SF_UNIFORM, f.parameterCount | 0x80, false);
      f.parameterCount += 1;
    } else if (structOrMatrix && node->getTranslatorFlag() && recorded != parameterBlocks.end()) {
      s = recorded->second;
      found = true;
    } else {
      s = new Symbol(type, SF_TEMP, 8192 + f.tempCount, node->isArray());
      f.tempCount += s->GetRegisterUsed();
      if (q == EvqOut || q == EvqInOut) s->SetIsOutOrInOut(1);
      if (q == EvqOut) {
        f.argumentCounter += s->GetRegisterUsed();
      } else {
        Symbol* argument = GetArgTemp(s->GetType(), -1);
        if (!structOrMatrix) {
          Operand a;
          a.symbol = argument;
          Operand d;
          d.symbol = s;
          Push(a);
          Push(d);
          AddVectorOp(IL_OP_MOV, 2);
          Pop();
        }
      }
    }
    s->SetName(node->getSymbol().c_str());
    if ((structOrMatrix || s->GetIsArray()) && s->GetITempILID() == -1) {
      s->SetITempAssociation(static_cast<int>(itempCounter++), s->GetILID(), s->GetRegisterUsed());
      f.temps.push_back(s);
    }
    if (!found) Own(s);
    f.localSymbols[id] = s;
    PushSymbol(s);
  }

  // Return statements take no part in the parameter checks.
  void TraverseBranchNode(TIntermBranch*) override {}

  // When set, the parameter-block map gets this Symbol under the name of the
  // next function whose parameters are translated, as a call translated
  // before the definition would have left it.
  Symbol* seed = nullptr;

  void TraverseAggregateNode(TIntermAggregate* node) override {
    if (node->getOp() == EOpParameters && seed != nullptr && parameterPass == 0) {
      parameterBlocks[currentFunction->name] = seed;
      seed = nullptr;
    }
    TKyvFragmentCompiler::TraverseAggregateNode(node);
  }

 private:
  void PushSymbol(Symbol* s) {
    Operand op;
    op.symbol = s;
    op.SetMask();
    Push(op);
  }
};

class TranslatorCoreParameters : public vxtest::TranslatorTest {
 protected:
  // Compiles with the given translator as the handle; answers ShCompile's
  // result. The handle is released at the end of the test.
  int CompileWith(ParameterRuleCompiler* compiler, const char* source) {
    owned = static_cast<TShHandleBase*>(compiler);
    ShCompilerOptions options = vxtest::TranslatorOptions(100);
    const int result = ShCompile(owned, &source, 1, &options);
    log = compiler->getInfoSink().info.str();
    return result;
  }
  void TearDown() override {
    if (owned != nullptr) ShDestruct(owned);
    vxtest::TranslatorTest::TearDown();
  }
  ShHandle owned = nullptr;
};

TEST_F(TranslatorCoreParameters, ArgumentRegistersOfInOutAndMatrixParameters) {
  ParameterRuleCompiler* compiler = new ParameterRuleCompiler;
  ASSERT_EQ(CompileWith(compiler, "float f(in float a, out vec4 b, inout mat2 m) { return a; }\nvoid main() {}"), 1) << log;
  ASSERT_EQ(compiler->GetFunctions().size(), 2u);
  const KyvFunction& f = *compiler->GetFunctions()[0];
  // a, b and m's two columns on entry; the float return value and the copy
  // of b on the way out.
  EXPECT_EQ(f.argumentRegisterCount, 1u + 1u + 2u + 1u + 1u);
  std::map<std::string, Symbol*> byName;
  for (const auto& [id, s] : f.localSymbols) byName[s->GetName()] = s;
  ASSERT_EQ(byName.size(), 3u);
  EXPECT_EQ(byName["a"]->GetILID(), 8192u);
  EXPECT_EQ(byName["b"]->GetILID(), 8193u);
  EXPECT_TRUE(byName["b"]->GetIsOutOrInOut());
  EXPECT_EQ(byName["m"]->GetILID(), 8194u);
  EXPECT_EQ(byName["m"]->GetITempILID(), 0);
  // m's Symbol holds the function's first indexable-temporary id.
  ASSERT_EQ(compiler->parameterBlocks.size(), 1u);
  EXPECT_EQ(compiler->parameterBlocks.begin()->first, f.name);
  EXPECT_EQ(compiler->parameterBlocks.begin()->second, byName["m"]);

  // The argument temporaries: a's on entry at 0, b's copy after the return
  // value at 1; m has none that is written.
  std::vector<uint32_t> arguments;
  for (const Symbol* s : compiler->GetOwnedSymbols()) {
    if (s->GetFreq() == SF_IMMEDIATE) arguments.push_back(s->GetILID());
  }
  ASSERT_FALSE(arguments.empty());
  EXPECT_EQ(arguments.front(), 0u);
  EXPECT_EQ(arguments.back(), 1u);
  EXPECT_EQ(f.code.back(), uint32_t{IL_OP_RET});
  EXPECT_TRUE(compiler->operandStack.empty());
  EXPECT_EQ(compiler->parameterPass, 0);
}

TEST_F(TranslatorCoreParameters, RecordedBlockGivesConsecutiveIndexableTemporaries) {
  ParameterRuleCompiler* compiler = new ParameterRuleCompiler;
  SymbolType block;
  block.dimension = SD_MAT4X4;
  Symbol* seed = compiler->Own(new Symbol(block, SF_IMMEDIATE, 8192, false));
  seed->SetITempAssociation(7, 8192, 4);
  compiler->seed = seed;
  ASSERT_EQ(CompileWith(compiler, "void g(float x, mat2 p, mat3 q) {}\nvoid main() {}"), 1) << log;
  const KyvFunction& g = *compiler->GetFunctions()[0];
  std::map<std::string, Symbol*> byName;
  for (const auto& [id, s] : g.localSymbols) byName[s->GetName()] = s;
  ASSERT_EQ(byName.size(), 3u);
  EXPECT_EQ(byName["p"]->GetITempILID(), 7);
  EXPECT_EQ(byName["q"]->GetITempILID(), 8);
  EXPECT_EQ(byName["p"]->GetType().dimension, uint32_t{SD_MAT2X2});
  EXPECT_EQ(byName["q"]->GetType().dimension, uint32_t{SD_MAT3X3});
  EXPECT_NE(byName["p"], seed);
  EXPECT_EQ(byName["q"]->GetARBType(false), 0x8B5Bu);
  EXPECT_TRUE(byName["q"]->GetDerived());
  // x, then the two matrices' registers.
  EXPECT_EQ(g.argumentRegisterCount, 1u + 2u + 3u);
  EXPECT_EQ(compiler->itempCounter, 0u);
}

TEST_F(TranslatorCoreParameters, FunctionWithoutParametersVisitsAnEmptyList) {
  ParameterRuleCompiler* compiler = new ParameterRuleCompiler;
  ASSERT_EQ(CompileWith(compiler, "void h() {}\nvoid main() {}"), 1) << log;
  for (const KyvFunction* f : compiler->GetFunctions()) {
    EXPECT_EQ(f->argumentRegisterCount, 0u) << f->name;
    EXPECT_TRUE(f->localSymbols.empty());
  }
  EXPECT_TRUE(compiler->GetOwnedSymbols().empty());
}

// A translator that records, per function, the ids of the symbol nodes of
// each name it meets; expressions are walked down to their symbols.
class IdRecorder : public TKyvVertexCompilerHalti {
 public:
  void TraverseSymbolNode(TIntermSymbol* node) override {
    ids[currentFunction->name][node->getSymbol().c_str()].insert(static_cast<unsigned>(node->getId()));
    Push(Operand());
  }
  void TraverseBinaryNode(TIntermBinary* node) override {
    TraverseNode(node->getLeft());
    TraverseNode(node->getRight());
    TrimStack(StackDepth() - 1);
  }
  void TraverseConstantNode(TIntermConstantUnion*) override { Push(Operand()); }
  std::map<std::string, std::map<std::string, std::set<unsigned>>> ids;
};

TEST(TranslatorCoreObject, BlockInstancesKeepOneIdInsideAFunction) {
  // The declaration of a block instance carries an id of its own, but every
  // reference inside a function carries the variable's id, so a function
  // keys one Symbol per instance.
  IdRecorder* recorder = new IdRecorder;
  ShHandle handle = static_cast<TShHandleBase*>(static_cast<TCompiler*>(recorder));
  const char* source =
      "#version 300 es\n"
      "precision mediump float;\n"
      "uniform B { vec4 c; } inst[2];\n"
      "uniform D { vec4 e; } one;\n"
      "out vec4 o;\n"
      "void main() { o = inst[1].c + one.e + inst[0].c + one.e; }\n";
  ShCompilerOptions options = vxtest::TranslatorOptions(300);
  ShCompile(handle, &source, 1, &options);
  const auto& main = recorder->ids["main("];
  ASSERT_EQ(main.count("inst"), 1u) << ShGetInfoLog(handle);
  EXPECT_EQ(main.at("inst").size(), 1u);
  ASSERT_EQ(main.count("one"), 1u);
  EXPECT_EQ(main.at("one").size(), 1u);
  ShDestruct(handle);
}

}  // namespace
