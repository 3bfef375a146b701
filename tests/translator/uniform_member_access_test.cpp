// Member selection through the whole compile: block members by instance name
// and without one, structure members in blocks, samplers in structures, and
// members reached through a run-time index, read back through the evaluator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "il_opcodes.h"
#include "support/il_eval.h"
#include "support/il_token_match.h"
#include "support/translator_fixture.h"

namespace {

constexpr uint32_t kBuff = IL_REGTYPE_BUFF;

class TranslatorUniformMemberAccess : public vxtest::TranslatorTest {
 protected:
  int Compile300(const std::string& body, bool integerOperations = true, uint32_t limit = 0) {
    ShCompilerOptions options = vxtest::TranslatorOptions(300);
    options.integerOperations = integerOperations ? 1 : 0;
    if (limit != 0) options.optionWord16 = limit;
    const std::string source = "#version 300 es\nprecision highp float;\n" + body;
    return Compile(source.c_str(), EShLangFragment, options);
  }
  const KyvFunction& Main() {
    const KyvFunction* f = Function("main(");
    static const KyvFunction empty;
    EXPECT_NE(f, nullptr);
    return f != nullptr ? *f : empty;
  }
  // The last Symbol the translator made with the name.
  const Symbol* Owned(const std::string& name) {
    const std::vector<Symbol*>& owned = translator().GetOwnedSymbols();
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
      if ((*it)->GetName() == name) return *it;
    }
    return nullptr;
  }
  std::vector<vxtest::ILStatementView> Statements(const KyvFunction& f) {
    std::vector<vxtest::ILStatementView> s;
    std::string error;
    EXPECT_TRUE(vxtest::DecodeILStatements(f.code, s, error)) << error;
    return s;
  }
  // Runs main with the block registers and the uniform int (the one uniform
  // register main reads) set; answers the output colour.
  std::vector<float> Run(const std::vector<std::vector<float>>& block, int index) {
    vxtest::ILEvaluator eval;
    for (size_t r = 0; r < block.size(); ++r) {
      const std::vector<float>& v = block[r];
      eval.Set(kBuff, static_cast<uint32_t>(r), v[0], v[1], v[2], v[3]);
    }
    for (const auto& s : Statements(Main())) {
      for (const auto& src : s.srcs) {
        if (src.number >= 0x8000 && src.type != kBuff) {
          const uint32_t bits = static_cast<uint32_t>(index);
          eval.SetBits(src.type, src.number, {bits, bits, bits, bits});
        }
      }
    }
    std::string error;
    EXPECT_TRUE(eval.Run(Main().literalCode, Main().code, error)) << error;
    std::vector<float> colour(4, -1.0f);
    for (const Symbol* g : Main().globals) {
      if (g->GetName() != "color" || g->GetFreq() != SF_IMMEDIATE) continue;
      for (int c = 0; c < 4; ++c) {
        colour[static_cast<size_t>(c)] =
            eval.Get(translator().GetRegType(const_cast<Symbol*>(g)), translator().GetRegNumber(const_cast<Symbol*>(g)), c);
      }
    }
    return colour;
  }
  int Count(uint32_t opcode) {
    int n = 0;
    for (const auto& s : Statements(Main())) n += s.opcode == opcode ? 1 : 0;
    return n;
  }
};

TEST_F(TranslatorUniformMemberAccess, MemberOfABlockWithInstanceName) {
  ASSERT_EQ(Compile300("uniform B { vec4 a; float b; } inst; out vec4 color;"
                       "void main(){ color = vec4(inst.b) + inst.a; }"),
            1)
      << log;
  const Symbol* b = Owned("inst.b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetFreq(), SF_UNIFORM_BUFFER);
  EXPECT_EQ(b->GetUboOffset(), 1);
  EXPECT_EQ(b->GetField(), 0u);
  // One block Symbol for both references.
  ASSERT_EQ(Main().uniformBlocks.size(), 1u);
  const Symbol* block = Main().uniformBlocks[0];
  EXPECT_EQ(block->GetName(), "B");
  EXPECT_EQ(b->GetILID(), block->GetILID());
  EXPECT_EQ(block->GetType().structRegisterCount, 2u);
  ASSERT_NE(block->GetUniformInfo(), nullptr);
  ASSERT_EQ(block->GetUniformInfo()->size(), 2u);
  EXPECT_STREQ((*block->GetUniformInfo())[1].name, ".b");
  // inst.b reads register 1 of the block, component x.
  bool read = false;
  for (const auto& s : Statements(Main())) {
    for (const auto& src : s.srcs) {
      if (src.type == kBuff && src.words.size() == 1 && src.words[0] == 1) {
        EXPECT_EQ(src.component[0], 0u);
        read = true;
      }
    }
  }
  EXPECT_TRUE(read);
  const std::vector<float> colour = Run({{1, 2, 3, 4}, {10, 0, 0, 0}}, 0);
  EXPECT_EQ(colour, (std::vector<float>{11, 12, 13, 14}));
}

TEST_F(TranslatorUniformMemberAccess, BlockCounterAndSecondReference) {
  ASSERT_EQ(Compile300("uniform B { vec4 a; } inst[3]; uniform C { vec4 c; } other; out vec4 color;"
                       "void main(){ color = inst[1].a + other.c + other.c; }"),
            1)
      << log;
  ASSERT_EQ(Main().uniformBlocks.size(), 2u);
  EXPECT_EQ(Main().uniformBlocks[0]->GetILID(), 0u);
  // Three instances take ids 0-2.
  EXPECT_EQ(Main().uniformBlocks[1]->GetName(), "C");
  EXPECT_EQ(Main().uniformBlocks[1]->GetILID(), 3u);
}

TEST_F(TranslatorUniformMemberAccess, StructMemberOfANamelessBlock) {
  ASSERT_EQ(Compile300("struct S { float x; vec2 y; }; uniform B { vec4 v; S s; }; out vec4 color;"
                       "void main(){ color = vec4(s.y, s.x, v.x); }"),
            1)
      << log;
  // v fills register 0; s starts at 1: x (1, 0), y (1, 2).
  const Symbol* y = Owned("s.y");
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->GetUboOffset(), 1);
  EXPECT_EQ(y->GetField(), 2u);
  EXPECT_TRUE(y->IsDefaultUbo());
  const std::vector<float> colour = Run({{9, 0, 0, 0}, {5, 0, 6, 7}}, 0);
  EXPECT_EQ(colour, (std::vector<float>{6, 7, 5, 9}));

  // The structure's own Symbol starts at register 1, component 0, whether
  // its reference made the block (above) or found it (v first).
  for (const char* body : {"struct S { float x; vec2 y; }; uniform B { vec4 v; S s; }; out vec4 color;"
                           "void main(){ color = vec4(s.y, s.x, v.x); }",
                           "struct S { float x; vec2 y; }; uniform B { vec4 v; S s; }; out vec4 color;"
                           "void main(){ color = v + vec4(s.y, s.x, 1.0); }"}) {
    SCOPED_TRACE(body);
    ASSERT_EQ(Compile300(body), 1) << log;
    bool seen = false;
    for (const auto& entry : Main().localSymbols) {
      if (entry.second->GetName() != "s") continue;
      EXPECT_EQ(entry.second->GetUboOffset(), 1);
      EXPECT_EQ(entry.second->GetField(), 0u);
      seen = true;
    }
    EXPECT_TRUE(seen);
  }
}

TEST_F(TranslatorUniformMemberAccess, NamelessBlockMembersShareTheBlockSymbol) {
  ASSERT_EQ(Compile300("uniform B { float a; float b; }; out vec4 color;"
                       "vec4 f(){ return vec4(b); }"
                       "void main(){ color = vec4(a, b, 0.0, 0.0) + f(); }"),
            1)
      << log;
  // The second member finds the block made for the first: one block Symbol,
  // b at (0, 1) from its records.
  ASSERT_EQ(Main().uniformBlocks.size(), 1u);
  const Symbol* block = Main().uniformBlocks[0];
  EXPECT_TRUE(block->IsDefaultUbo());
  EXPECT_EQ(block->GetType().structRegisterCount, 1u);
  ASSERT_NE(block->GetUniformInfo(), nullptr);
  ASSERT_EQ(block->GetUniformInfo()->size(), 2u);
  EXPECT_STREQ((*block->GetUniformInfo())[1].name, "b");
  EXPECT_EQ((*block->GetUniformInfo())[1].noPrefix, 1u);
  for (const auto& entry : Main().localSymbols) {
    const Symbol* s = entry.second;
    if (s->GetName() != "b") continue;
    EXPECT_EQ(s->GetILID(), block->GetILID());
    EXPECT_EQ(s->GetUboOffset(), 0);
    EXPECT_EQ(s->GetField(), 1u);
  }
  // Another function makes a block Symbol of its own.
  const KyvFunction* f = Function("f(");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->uniformBlocks.size(), 1u);
  EXPECT_NE(f->uniformBlocks[0], block);
  EXPECT_EQ(f->uniformBlocks[0]->GetName(), "B");
}

TEST_F(TranslatorUniformMemberAccess, SizeLimitOfANamelessBlock) {
  // A limit of 64 bytes holds 16 components.
  EXPECT_EQ(Compile300("uniform B { vec4 a; vec4 b; vec4 c; vec4 d; }; out vec4 color;"
                       "void main(){ color = a; }",
                       true, 64),
            1)
      << log;
  EXPECT_EQ(log.find("Uniform block is too big"), std::string::npos);
  EXPECT_EQ(Compile300("uniform B { vec4 a; vec4 b; vec4 c; vec4 d; float e; }; out vec4 color;"
                       "void main(){ color = a; }",
                       true, 64),
            0);
  EXPECT_NE(log.find("Uniform block is too big"), std::string::npos);
}

TEST_F(TranslatorUniformMemberAccess, RowMajorMembersAreCopiedColumnByColumn) {
  ASSERT_EQ(Compile300("layout(row_major) uniform B { mat3 m; } inst; out vec4 color;"
                       "void main(){ color = vec4(inst.m[1], 1.0); }"),
            1)
      << log;
  int fromBlock = 0;
  for (const auto& s : Statements(Main())) {
    if (s.opcode == IL_OP_MOV && !s.srcs.empty() && s.srcs[0].type == kBuff) ++fromBlock;
  }
  EXPECT_EQ(fromBlock, 9);
  // Row r holds (10r, 10r + 1, 10r + 2); column 1 is (1, 11, 21).
  const std::vector<float> colour = Run({{0, 1, 2, 0}, {10, 11, 12, 0}, {20, 21, 22, 0}}, 0);
  EXPECT_EQ(colour, (std::vector<float>{1, 11, 21, 1}));

  // A member row_major by its own qualifier is stored by rows too, and read
  // the same way.
  ASSERT_EQ(Compile300("uniform B { layout(row_major) mat3 m; } inst; out vec4 color;"
                       "void main(){ color = vec4(inst.m[1], 1.0); }"),
            1)
      << log;
  EXPECT_EQ(Run({{0, 1, 2, 0}, {10, 11, 12, 0}, {20, 21, 22, 0}}, 0), (std::vector<float>{1, 11, 21, 1}));
}

TEST_F(TranslatorUniformMemberAccess, RunTimeIndexedMembers) {
  // s[i].b shares its row with s[i].a: element 1's b is (1, 1).
  ASSERT_EQ(Compile300("struct S { float a; float b; }; uniform B { S s[2]; }; uniform int i; out vec4 color;"
                       "void main(){ color = vec4(s[i].b); }"),
            1)
      << log;
  EXPECT_EQ(Run({{10, 11, 0, 0}, {20, 21, 0, 0}, {30, 31, 0, 0}}, 1), (std::vector<float>(4, 21)));

  // A row-major matrix of an array, indexed at run time: element 1's rows are
  // registers 3-5.
  ASSERT_EQ(Compile300("uniform B { layout(row_major) mat3 m[2]; }; uniform int i; out vec4 color;"
                       "void main(){ color = vec4(m[i][1], 1.0); }"),
            1)
      << log;
  EXPECT_EQ(Run({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 2, 0}, {10, 11, 12, 0}, {20, 21, 22, 0}}, 1),
            (std::vector<float>{1, 11, 21, 1}));
}

TEST_F(TranslatorUniformMemberAccess, RunTimeIndexedMemberOffsetJoinsTheIndex) {
  // The index arithmetic of x[i] writes two iadds (the block offset, then the
  // accumulation); the member's register offset is one more, written for a
  // member by instance name even at offset 0, for a structure field only
  // when the offset is not 0.
  struct Case {
    const char* body;
    int adds;
    int32_t offset;  // the literal of the last iadd; -1: not checked
  } cases[] = {
      {"uniform B { vec4 a; vec4 b; vec4 c; vec4 d; } inst[2]; uniform int i; out vec4 color;"
       "void main(){ color = inst[i].d; }",
       3, 3},
      {"uniform B { vec4 a; vec4 b; vec4 c; vec4 d; } inst[2]; uniform int i; out vec4 color;"
       "void main(){ color = inst[i].a; }",
       3, 0},
      {"struct S { vec4 a; vec4 b; }; uniform B { S s[2]; }; uniform int i; out vec4 color;"
       "void main(){ color = s[i].b; }",
       3, 1},
      {"struct S { vec4 a; vec4 b; }; uniform B { S s[2]; }; uniform int i; out vec4 color;"
       "void main(){ color = s[i].a; }",
       2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    ASSERT_EQ(Compile300(c.body), 1) << log;
    EXPECT_EQ(Count(IL_OP_I_ADD), c.adds);
    if (c.offset < 0) continue;
    const std::vector<vxtest::ILStatementView> statements = Statements(Main());
    const vxtest::ILStatementView* last = nullptr;
    for (const auto& st : statements) {
      if (st.opcode == IL_OP_I_ADD) last = &st;
    }
    ASSERT_NE(last, nullptr);
    ASSERT_FALSE(last->srcs.empty());
    // The literal's definition: def, register, four lanes.
    const std::vector<uint32_t>& defs = Main().literalCode;
    bool defined = false;
    for (size_t at = 0; at + 6 <= defs.size(); at += 6) {
      if ((defs[at + 1] & 0xFFFFu) == last->srcs[0].number) {
        EXPECT_EQ(static_cast<int32_t>(defs[at + 2]), c.offset);
        defined = true;
      }
    }
    EXPECT_TRUE(defined);
  }
}

TEST_F(TranslatorUniformMemberAccess, FloatIndexTakesAFloatAddOfTheMemberOffset) {
  // Without integer operations the index temporaries hold floats: the
  // member's offset is added as 3.0 by add, never as integer bits by iadd.
  ASSERT_EQ(Compile300("uniform B { vec4 a; vec4 b; vec4 c; vec4 d; } inst[2]; uniform int i; out vec4 color;"
                       "void main(){ color = inst[i].d; }",
                       false),
            1)
      << log;
  EXPECT_EQ(Count(IL_OP_I_ADD), 0);
  const std::vector<vxtest::ILStatementView> statements = Statements(Main());
  const vxtest::ILStatementView* last = nullptr;
  for (const auto& st : statements) {
    if (st.opcode == IL_OP_ADD) last = &st;
  }
  ASSERT_NE(last, nullptr);
  const std::vector<uint32_t>& defs = Main().literalCode;
  bool defined = false;
  for (size_t at = 0; at + 6 <= defs.size(); at += 6) {
    if ((defs[at + 1] & 0xFFFFu) != last->srcs[0].number) continue;
    float x;
    std::memcpy(&x, &defs[at + 2], sizeof x);
    EXPECT_EQ(x, 3.0f);
    defined = true;
  }
  EXPECT_TRUE(defined);
}

TEST_F(TranslatorUniformMemberAccess, SamplerMembersPerFunction) {
  ASSERT_EQ(Compile("precision mediump float; struct T { sampler2D tex; }; uniform T s;"
                    "vec4 f(){ return texture2D(s.tex, vec2(0.0)); }"
                    "void main(){ gl_FragColor = f() + texture2D(s.tex, vec2(0.5)) + texture2D(s.tex, vec2(1.0)); }"),
            1)
      << log;
  const KyvFunction* f = Function("f(");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->samplers.size(), 1u);
  // main lists one sampler of its own, found again by the second access.
  ASSERT_EQ(Main().samplers.size(), 1u);
  EXPECT_NE(Main().samplers[0], f->samplers[0]);
  EXPECT_EQ(Main().samplers[0]->GetName(), "s.tex");
  EXPECT_EQ(f->samplers[0]->GetName(), "s.tex");
  EXPECT_EQ(Main().samplers[0]->GetILID(), 0u);
  EXPECT_EQ(Main().samplerCount, 1u);
}

TEST_F(TranslatorUniformMemberAccess, SamplerThroughARunTimeIndexIsRefused) {
  Compile("precision mediump float; struct T { sampler2D tex; }; uniform T a[2]; uniform int i;"
          "void main(){ gl_FragColor = texture2D(a[i].tex, vec2(0.0)); }");
  EXPECT_NE(log.find("indirection on samplers not supported"), std::string::npos) << log;
}

}  // namespace
