// Two-dimensional input operands v[vertex][register]: fetches through the
// vertex offset registers, the merge of all offsets for a vertex chosen by a
// register, and the cached loads of a merged compile.
#include "backend/il/il_inst_fields.h"
#include "backend/ir/block.h"
#include "backend/target/vertex_fetch_fields.h"
#include "periphery_target.h"

using namespace trt;

namespace {

// Expands v[vertex][register] operands inside Run's callback and checks the instructions that land
// in the entry block, the first block and the local list. Expand hands back the register that
// holds the fetched value, and the checks use it to recognise operands. The periphery target and
// the input primitive must be set before Expand, because they decide where the vertex offsets are
// and how many there are. State kept in cfg, the merge of the offsets and the cached loads of a
// merged compile, lets a later expansion reuse what an earlier one built.
constexpr uint32_t kIn = IL_REGTYPE_INPUT_2D;
constexpr uint32_t kP = OpTables::kRegP;
constexpr uint32_t kSI = OpTables::kRegSI;
constexpr uint32_t kBLK = OpTables::kRegBLK;

class GsInputTest : public PeripheryTest {
 protected:
  // Expands source 0 of the statement; the number and type it hands back.
  void Expand(ILInstIterator& it, SGV_INFO* sgv = nullptr) {
    // Called for its effect, ahead of the expansion, which puts the offset moves and merges into
    // this block; the read itself goes to list.
    FirstBlock();
    cfg->ExpandGsVertexSource(&list, Src(it, 0), number, type, sgv);
  }
  // Keeps the order of the input, so entry i of the loads or moves can be matched with vertex i.
  static std::vector<IRInst*> Of(const std::vector<IRInst*>& v, Op op) {
    std::vector<IRInst*> out;
    for (IRInst* i : v) {
      if (OpOf(i) == op) out.push_back(i);
    }
    return out;
  }
  // Overwritten by each Expand; a test that compares two expansions has to copy the first result.
  int number = 0;
  ILRegType type = static_cast<ILRegType>(0);
};

// MOV r0, v[r1.x + offset][g].
std::vector<uint32_t> VertexByRegister(uint32_t g, uint32_t offset = 0) {
  // The vertex dimension comes complete, with index register, swizzle and optional immediate,
  // before the register dimension. An offset of 0 drops both the flag and the word, since a flag
  // without its word would make the next token be read as the immediate: six words without an
  // offset, seven with one.
  std::vector<uint32_t> s = {OpTok(IL_OP_MOV), R(0), Reg(kIn, 0) | k2D | kRel2 | (offset ? kImm : 0u), R(1) | kMod,
                             Sel(0, 0, 0, 0)};
  if (offset != 0) s.push_back(offset);
  s.push_back(Reg(kIn, g));
  return s;
}

// A vertex chosen at run time needs the offsets in consecutive registers that can be indexed:
// vertex i goes to P register i + 2. The first merge takes up to three of them and a second takes
// the rest plus the first merge's result. Primitive 4 has six vertices: P2 to P4 in the first
// merge, then P5 to P7 and BLK 0 in the second, four inputs. Primitive 5 has none and still gets
// one merge, with no inputs.
TEST_F(GsInputTest, FirstRegisterChosenVertexMergesTheOffsets) {
  struct Case {
    uint32_t primitive;
    int vertices;
    int firstInputs;  // of the merge of vertices 0-2
    int secondInputs;  // 0: no second merge
  } cases[] = {{0, 1, 1, 0}, {2, 3, 3, 0}, {3, 4, 3, 2}, {4, 6, 3, 4}, {5, 0, 0, 0}};
  for (const Case& k : cases) {
    ASSERT_EQ(Run(IL_SHADER_VERTEX, VertexByRegister(2), [&](ILInstIterator& it) {
                UsePeriphery();
                // Read during the expansion, so it has to be set before Expand.
                cfg->gsInputPrimitive = k.primitive;
                Expand(it);
                std::vector<IRInst*> entry = BlockInsts(cfg->entryBlock);
                std::vector<IRInst*> first = BlockInsts(FirstBlock());
                // Every offset register is defined from the shader's start
                // and gets its vertex's offset. (The SI reads load physical
                // registers of their own, 20 and up.)
                std::vector<IRInst*> loads;
                for (IRInst* i : Of(entry, Op::IrLoadTemp)) {
                  const int32_t n = i->operands[0].regNum;
                  if (i->operands[0].regType == kP && n >= 2 && n < 2 + k.vertices) loads.push_back(i);
                }
                std::vector<IRInst*> moves;
                for (IRInst* i : Of(first, Op::IrMovFloat)) {
                  // Only moves into P registers are offset moves; any other float move in the
                  // block is left out of the count.
                  if (i->operands[0].regType == kP) moves.push_back(i);
                }
                ASSERT_EQ(loads.size(), static_cast<size_t>(k.vertices)) << k.primitive;
                ASSERT_EQ(moves.size(), static_cast<size_t>(k.vertices)) << k.primitive;
                for (int i = 0; i < k.vertices; ++i) {
                  // Source register and component both follow the vertex: vertex 1 reads y of SI
                  // 21, and vertex 4 wraps round to x of SI 24.
                  ExpectOperand(loads[i], 0, Rg(kP, i + 2, kAll), "load");
                  ExpectInsts({moves[i]}, {{Op::IrMovFloat, Rg(kP, i + 2, Mask(1, 0, 0, 0)),
                                            {Rg(kSI, 20 + i, ScalarSwizzle[i & 3].Value())}}},
                              "offset move");
                  // The indexed read finds an offset by register number alone, so the allocator
                  // must not hand P i + 2 to another value.
                  EXPECT_FALSE(cfg->IsRegisterAllocatable(i + 2));
                }
                std::vector<IRInst*> merges = Of(first, Op::IrMerge);
                ASSERT_EQ(merges.size(), k.secondInputs != 0 ? 2u : 1u) << k.primitive;
                IRInst* m1 = merges[0];
                EXPECT_EQ(m1->operands[0].regType, kBLK);
                EXPECT_EQ(m1->operands[0].regNum, 0);
                ASSERT_EQ(m1->numInputs, k.firstInputs);
                for (int i = 0; i < k.firstInputs; ++i) ExpectOperand(m1, i + 1, Rg(kP, i + 2, kXXXX), "merge");
                // The last merge made is the one that covers all the vertices, and it is the one
                // cfg keeps and the read refers to.
                IRInst* stored = m1;
                if (k.secondInputs != 0) {
                  IRInst* m2 = merges[1];
                  EXPECT_EQ(m2->operands[0].regNum, 1);
                  ASSERT_EQ(m2->numInputs, k.secondInputs);
                  // Stops one short of the input count, because the last input is not an offset.
                  // Vertex 3 is the first one here, hence P5.
                  for (int i = 0; i + 1 < k.secondInputs; ++i) {
                    ExpectOperand(m2, i + 1, Rg(kP, i + 5, kXXXX), "second merge");
                  }
                  // The first merge is the second's last input.
                  ExpectOperand(m2, k.secondInputs, Rg(kBLK, 0, kXXXX), "second merge");
                  stored = m2;
                }
                EXPECT_EQ(cfg->gsVertexMerge, stored);
                // The read: the index set from r1.x, the offset through
                // the merge, then the fetch of input 2.
                std::vector<IRInst*> got = Insts(list);
                ASSERT_EQ(got.size(), 3u);
                EXPECT_EQ(OpOf(got[0]), Op::IrProjection);
                ExpectOperand(got[0], 1, Tmp(1, kXXXX), "index");
                EXPECT_EQ(OpOf(got[1]), Op::IrMovFloat);
                EXPECT_EQ(got[1]->operands[0].swizzle.Value(), Mask(1, 0, 0, 0));
                // Operand 2 names the merge's result, which ties the indexed move to all the
                // offset moves even though its register is known only at run time.
                EXPECT_EQ(got[1]->GetOperand(2)->regNum, stored->operands[0].regNum);
                EXPECT_EQ(got[1]->GetOperand(2)->regType, kBLK);
                EXPECT_EQ(OpOf(got[2]), Op::IrFetchVertex);
                // The register dimension is direct, so it becomes the fetch's resource, the 2
                // given to VertexByRegister.
                EXPECT_EQ(FetchResource(got[2]), 2);
                ExpectOperand(got[2], 1, Tmp(number, kXXXX), "fetch address");
                EXPECT_EQ(type, static_cast<ILRegType>(IL_REGTYPE_TEMP));
              }),
              kCaseDone)
        << k.primitive;
  }
}

// Loads, moves and merge are built once per shader. A second index expansion must leave the entry
// block, the first block and gsVertexMerge as they are and add just two instructions, the index
// set and the move.
TEST_F(GsInputTest, SecondRegisterChosenVertexAddsOnlyTheRead) {
  ASSERT_EQ(Run(IL_SHADER_VERTEX, VertexByRegister(2, 3), [&](ILInstIterator& it) {
              UsePeriphery();
              cfg->gsInputPrimitive = 2;
              Expand(it);
              const size_t entry = BlockInsts(cfg->entryBlock).size();
              const size_t first = BlockInsts(FirstBlock()).size();
              const size_t read = Insts(list).size();
              IRInst* merge = cfg->gsVertexMerge;
              // The offset's index set is based at the immediate + 2.
              const IRInst* p = Insts(list)[0];
              ASSERT_TRUE(p->operands[0].reg->IsAddrIndexedSet());
              EXPECT_EQ(p->operands[0].reg->GetRelAddrOffset(), 5);
              // The + 1 steps over the operand's first token to the register that supplies the
              // vertex. The destination number -9 is the test's own choice, found again in the
              // move below.
              cfg->ExpandVertexIndex(&list, reinterpret_cast<IL_Src*>(it.Src(0, 0) + 1), nullptr, 0, -9,
                                     static_cast<ILRegType>(IL_REGTYPE_TEMP), 2);
              EXPECT_EQ(BlockInsts(cfg->entryBlock).size(), entry);
              EXPECT_EQ(BlockInsts(FirstBlock()).size(), first);
              EXPECT_EQ(cfg->gsVertexMerge, merge);
              ASSERT_EQ(Insts(list).size(), read + 2);
              EXPECT_EQ(OpOf(Insts(list)[read]), Op::IrProjection);
              EXPECT_EQ(OpOf(Insts(list)[read + 1]), Op::IrMovFloat);
              EXPECT_EQ(Insts(list)[read + 1]->operands[0].regNum, -9);
            }),
            kCaseDone);
}

// Primitive 2 needs P2 to P4. With P3 reserved beforehand, vertex 1's offset has no register; the
// numbers are fixed, so the expansion fails instead of moving to a free one.
TEST_F(GsInputTest, OffsetRegisterAlreadyTakenFails) {
  EXPECT_EQ(Run(IL_SHADER_VERTEX, VertexByRegister(0), [&](ILInstIterator& it) {
              UsePeriphery();
              cfg->gsInputPrimitive = 2;
              cfg->ReservePhysicalRegister(3);
              Expand(it);
            }),
            kResultPreAssignedExhausted);
}

// With the vertex known, its offset is read straight from the SI register and no merge is made.
// The instance id is written only when its input register is the one fetched: 3 matches and adds a
// move, 5 does not.
TEST_F(GsInputTest, BothDimensionsDirect) {
  // v[1][3]; the instance id in input 3 (y written), or in input 5.
  const std::vector<uint32_t> stmt = {OpTok(IL_OP_MOV), R(0), Reg(kIn, 1) | k2D, Reg(kIn, 3)};
  struct Case {
    bool periphery;
    int32_t sgvReg;
    std::vector<Want> extra;
  } cases[] = {
      {true, 5, {}},
      {true, 3, {{Op::IrMovFloat, Tmp(0, Mask(0, 1, 0, 0)), {Rg(kSI, 7, kYYYY)}}}},
      // A target that does not say where the id is: SI 0, read as x.
      {false, 3, {{Op::IrMovFloat, Tmp(0, Mask(0, 1, 0, 0)), {Rg(kSI, 0, kXXXX)}}}},
  };
  for (const Case& k : cases) {
    ASSERT_EQ(Run(IL_SHADER_VERTEX, stmt, [&](ILInstIterator& it) {
                if (k.periphery) UsePeriphery();
                // Input register and the channels to write, here y only.
                SGV_INFO sgv{k.sgvReg, Mask(0, 1, 0, 0)};
                Expand(it, &sgv);
                std::vector<IRInst*> got = Insts(list);
                // The fetch writes all four channels, so the id's move has to come after it, or
                // the fetch would overwrite y.
                ASSERT_EQ(got.size(), 1 + k.extra.size());
                EXPECT_EQ(OpOf(got[0]), Op::IrFetchVertex);
                EXPECT_EQ(FetchResource(got[0]), 3);
                ExpectOperand(got[0], 0, Tmp(number, kAll), "fetch");
                ExpectOperand(got[0], 1,
                              k.periphery ? Rg(kSI, 21, kYYYY) : Rg(kSI, 0, kXXXX), "vertex 1's offset");
                if (!k.extra.empty()) {
                  std::vector<Want> w = k.extra;
                  // The result register is known only after Expand; the table holds 0 in its
                  // place.
                  w[0].dst.number = number;
                  ExpectInsts({got[1]}, w, "instance id");
                }
                // Nothing goes to the shader's start.
                EXPECT_EQ(cfg->gsVertexMerge, nullptr);
              }),
              kCaseDone);
  }
}

// The register index turns into an address in steps of 4. With r2.x = 3: 3 << 2 = 12, + 4 for the
// immediate 1 gives 16, which is 4 * (3 + 1), and vertex 0's offset is added last. The fetch then
// names input 0, as the address already holds the register.
TEST_F(GsInputTest, RegisterChosenRegisterOfADirectVertex) {
  // v[0][r2.x + 1]: shift, + 4, + vertex 0's offset, fetch of input 0.
  const std::vector<uint32_t> stmt = {OpTok(IL_OP_MOV), R(0), Reg(kIn, 0) | k2D, Reg(kIn, 0) | kRel2 | kImm,
                                      R(2) | kMod, Sel(0, 0, 0, 0), 1};
  ASSERT_EQ(Run(IL_SHADER_VERTEX, stmt, [&](ILInstIterator& it) {
              UsePeriphery();
              Expand(it);
              const uint32_t x = Mask(1, 0, 0, 0);
              ExpectInsts(Insts(list),
                          {
                              {Op::IrLshlInt, Tmp(number, x), {Tmp(2, kXXXX), Ints(2)}},
                              {Op::IrAddInt, Tmp(number, x), {Tmp(number, kXXXX), Ints(4)}},
                              {Op::IrAddInt, Tmp(number, x), {Tmp(number, kXXXX), Rg(kSI, 20, kXXXX)}},
                              {Op::IrFetchVertex, Tmp(number, kAll), {Tmp(number, kXXXX)}},
                          },
                          "v[0][r2.x+1]");
              EXPECT_EQ(FetchResource(Insts(list).back()), 0);
            }),
            kCaseDone);
}

TEST_F(GsInputTest, RefusedForms) {
  struct Case {
    const char* name;
    std::vector<uint32_t> src;
    bool merged;
    int result;
  } cases[] = {
      // An address-register dimension has no register token.
      {"v[r1.x][a0.x]", {Reg(kIn, 0) | k2D | kRel2, R(1) | kMod, Sel(0, 0, 0, 0), Reg(kIn, 0) | kRel1, A0(0)},
       false, kResultInternal},
      // Merged compiles have cached lists for vertices 0-2 only.
      {"merged v[3][0]", {Reg(kIn, 3) | k2D, Reg(kIn, 0)}, true, kResultInternal},
      // The register-chosen form of a merged compile needs the shared
      // list's entry 0.
      {"merged v[0][r2.x]", {Reg(kIn, 0) | k2D, Reg(kIn, 0) | kRel2, R(2) | kMod, Sel(0, 0, 0, 0)}, true,
       kResultInternal},
  };
  for (const Case& k : cases) {
    std::vector<uint32_t> stmt = {OpTok(IL_OP_MOV), R(0)};
    stmt.insert(stmt.end(), k.src.begin(), k.src.end());
    // A second source shader in the geometry slot is what makes the compile count as merged; its
    // contents stay zero.
    _SC_SRCSHADER other = {};
    EXPECT_EQ(Run(IL_SHADER_VERTEX, stmt, [&](ILInstIterator& it) {
                UsePeriphery();
                if (k.merged) handle->srcShaders[kSlotGeometry] = &other;
                Expand(it);
              }),
              k.result)
        << k.name;
    // The slot must not keep pointing at other, which ends with this round, and the next row may
    // be an unmerged one.
    handle->srcShaders[kSlotGeometry] = &src;
  }
}

// In a merged compile a direct read becomes a load in the entry block, made once for each vertex
// and register. A second read of v[1][4] must return the same register and add nothing, neither to
// list nor to the entry block.
TEST_F(GsInputTest, MergedDirectReadIsCachedPerVertexAndRegister) {
  _SC_SRCSHADER other = {};
  ASSERT_EQ(Run(IL_SHADER_VERTEX, {OpTok(IL_OP_MOV), R(0), Reg(kIn, 1) | k2D, Reg(kIn, 4)},
                [&](ILInstIterator& it) {
                  UsePeriphery();
                  handle->srcShaders[kSlotGeometry] = &other;
                  // The operand's two tokens are put back before the second Expand, so that it
                  // starts from the same v[1][4] whatever the first one wrote into them.
                  const uint32_t saved[2] = {it.Src(0, 0)[0], it.Src(0, 0)[1]};
                  Expand(it);
                  // Copied because the second Expand writes number again.
                  const int first = number;
                  it.Src(0, 0)[0] = saved[0];
                  it.Src(0, 0)[1] = saved[1];
                  Expand(it);
                  EXPECT_EQ(number, first);
                  EXPECT_TRUE(Insts(list).empty());
                  std::vector<IRInst*> loads = Of(BlockInsts(cfg->entryBlock), Op::IrLoad);
                  ASSERT_EQ(loads.size(), 1u);
                  EXPECT_EQ(loads[0]->operands[0].regNum, first);
                  EXPECT_EQ(loads[0]->kindData[0], 1u);  // the vertex
                  // Vertex 1's list is at index 2, one past the vertex number, and the load is
                  // filed in it under its register, 4.
                  ASSERT_NE(cfg->mergedFetchLists[2], nullptr);
                  EXPECT_EQ((*cfg->mergedFetchLists[2])[4], loads[0]);
                }),
            kCaseDone);
  // Takes the local shader out of the slot before it goes out of scope.
  handle->srcShaders[kSlotGeometry] = &src;
}

}  // namespace
