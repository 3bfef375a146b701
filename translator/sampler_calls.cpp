// Decoding of the texture built-in calls: the per-operator descriptions, the
// argument checks, packed texel offsets, and sampler arrays indexed at run
// time, which sample every element under its own test of the index.
#include "translator/sampler_calls.h"

#include <cmath>

#include "frontend/interm_node.h"
#include "frontend/types.h"
#include "translator/kyv_compiler.h"

namespace {

// Bits combined in Row::flags; MakeTable splits them into the separate bools of the description.
enum Flag : uint8_t { kProj = 1, kShadow = 2, kLod = 4, kOffset = 8 };

// Operators lo..hi share one description.
struct Row {
  // Both ends are included.
  int lo, hi;
  // The number of arguments picks between the two: operator 193 with two arguments is S, with
  // three B. A row that names one kind twice ignores the count.
  TexType withOptional, withoutOptional;
  uint8_t flags;
  int offsetArgument;
};

constexpr TexType S = TEX_SAMPLE, B = TEX_BIAS, G = TEX_GRADIENTS, GC = TEX_COMPARE_GRADIENTS, L = TEX_LOD,
                  Z = TEX_SIZE, F = TEX_FETCH;

// Operators must stay within 178-329, because MakeTable indexes with op - 178. Where rows overlap,
// the later one wins.
constexpr Row kRows[] = {
    // textureSize
    {178, 186, Z, Z, 0, 0}, {189, 191, Z, Z, 0, 0}, {187, 188, Z, Z, kShadow, 0}, {192, 192, Z, Z, kShadow, 0},
    // texture (193 is ES 1.00 texture2D, 236 texture3D, 251 textureCube)
    {193, 195, B, S, 0, 0}, {226, 228, B, S, 0, 0}, {236, 238, B, S, 0, 0}, {251, 253, B, S, 0, 0},
    {229, 231, B, S, kShadow, 0},
    // textureProj (196 texture2DProj, 239 texture3DProj)
    {196, 198, B, S, kProj, 0}, {239, 239, B, S, kProj, 0}, {242, 242, B, S, kProj, 0}, {245, 245, B, S, kProj, 0},
    {232, 232, B, S, kProj | kShadow, 0},
    // textureLod (199 texture2DLod, 240 texture3DLod, 254 textureCubeLod)
    {199, 201, B, B, kLod, 0}, {240, 240, B, B, kLod, 0}, {243, 243, B, B, kLod, 0}, {246, 246, B, B, kLod, 0},
    {254, 256, B, B, kLod, 0}, {264, 266, B, B, kLod, 0}, {233, 233, L, S, kShadow | kLod, 0},
    // textureOffset
    {202, 207, B, S, kOffset, 3}, {248, 250, B, S, kOffset, 3}, {235, 235, B, S, kShadow | kOffset, 3},
    // texelFetch, texelFetchOffset
    {208, 208, F, F, 0, 0}, {214, 214, F, F, 0, 0}, {220, 220, F, F, 0, 0}, {278, 283, F, F, 0, 0},
    {209, 209, F, F, kOffset, 4}, {215, 215, F, F, kOffset, 4}, {221, 221, F, F, kOffset, 4},
    {284, 289, F, F, kOffset, 4},
    // textureProjLod (210 texture2DProjLod, 241 texture3DProjLod)
    {210, 210, B, B, kProj | kLod, 0}, {216, 216, B, B, kProj | kLod, 0}, {222, 222, B, B, kProj | kLod, 0},
    {241, 241, B, B, kProj | kLod, 0}, {244, 244, B, B, kProj | kLod, 0}, {247, 247, B, B, kProj | kLod, 0},
    {234, 234, L, S, kProj | kShadow, 0},
    // textureProjOffset
    {211, 211, B, S, kProj | kOffset, 3}, {217, 217, B, S, kProj | kOffset, 3}, {223, 223, B, S, kProj | kOffset, 3},
    {260, 262, B, S, kProj | kOffset, 3}, {263, 263, B, S, kProj | kShadow | kOffset, 3},
    // textureLodOffset
    {212, 212, L, L, kLod | kOffset, 4}, {218, 218, L, L, kLod | kOffset, 4}, {224, 224, L, L, kLod | kOffset, 4},
    {267, 269, L, L, kLod | kOffset, 4}, {271, 273, L, L, kLod | kOffset, 4}, {270, 270, L, S, kShadow | kOffset, 4},
    // textureProjLodOffset
    {213, 213, L, L, kProj | kLod | kOffset, 4}, {219, 219, L, L, kProj | kLod | kOffset, 4},
    {225, 225, L, L, kProj | kLod | kOffset, 4}, {274, 276, L, L, kProj | kLod | kOffset, 4},
    {277, 277, L, S, kProj | kShadow | kOffset, 4},
    // textureGrad
    {290, 295, G, G, 0, 0}, {297, 299, G, G, 0, 0}, {323, 323, G, G, 0, 0}, {325, 325, G, G, 0, 0},
    {327, 327, G, G, 0, 0}, {296, 296, GC, GC, kShadow, 0}, {328, 328, GC, GC, kShadow, 0},
    {300, 300, GC, S, kShadow, 0},
    // textureGradOffset
    {301, 306, G, G, kOffset, 5}, {308, 310, G, G, kOffset, 5}, {307, 307, GC, S, kShadow | kOffset, 5},
    {311, 311, GC, S, kShadow | kOffset, 5},
    // textureProjGrad, textureProjGradOffset
    {312, 315, G, G, kProj, 0}, {324, 324, G, G, kProj, 0}, {326, 326, G, G, kProj, 0},
    {329, 329, GC, GC, kProj | kShadow, 0}, {316, 321, G, G, kProj | kOffset, 5},
    {322, 322, GC, S, kProj | kShadow | kOffset, 5},
};

// One description per operator 178-329.
struct Table {
  // 329 - 178 + 1 = 152 entries, indexed by op - 178.
  SamplerCallDescription entries[152];
  // Needed to tell a gap from a real row: a zeroed entry would otherwise read as a plain sample,
  // as TEX_SAMPLE is 0.
  bool present[152];
};

constexpr Table MakeTable() {
  Table t{};
  for (const Row& r : kRows) {
    for (int op = r.lo; op <= r.hi; ++op) {
      t.entries[op - 178] = {r.withOptional,          r.withoutOptional,         (r.flags & kProj) != 0,
                             (r.flags & kShadow) != 0, (r.flags & kLod) != 0,     (r.flags & kOffset) != 0,
                             r.offsetArgument};
      t.present[op - 178] = true;
    }
  }
  return t;
}

// Built at compile time, so a lookup is one array access and the pointers FindSamplerCall hands
// out stay valid for the whole run.
constexpr Table kTable = MakeTable();

// The GLSL names of the texture operators, by operator ranges.
struct NameRange {
  int lo, hi;
  const char* name;
};

constexpr NameRange kNames[] = {
    {178, 192, "textureSize"}, {193, 195, "texture"}, {196, 198, "textureProj"}, {199, 201, "textureLod"},
    {202, 207, "textureOffset"}, {208, 208, "texelFetch"}, {209, 209, "texelFetchOffset"},
    {210, 210, "textureProjLod"}, {211, 211, "textureProjOffset"}, {212, 212, "textureLodOffset"},
    {213, 213, "textureProjLodOffset"}, {214, 214, "texelFetch"}, {215, 215, "texelFetchOffset"},
    {216, 216, "textureProjLod"}, {217, 217, "textureProjOffset"}, {218, 218, "textureLodOffset"},
    {219, 219, "textureProjLodOffset"}, {220, 220, "texelFetch"}, {221, 221, "texelFetchOffset"},
    {222, 222, "textureProjLod"}, {223, 223, "textureProjOffset"}, {224, 224, "textureLodOffset"},
    {225, 225, "textureProjLodOffset"}, {226, 231, "texture"}, {232, 232, "textureProj"}, {233, 233, "textureLod"},
    {234, 234, "textureProjLod"}, {235, 235, "textureOffset"}, {236, 238, "texture"}, {239, 239, "textureProj"},
    {240, 240, "textureLod"}, {241, 241, "textureProjLod"}, {242, 242, "textureProj"}, {243, 243, "textureLod"},
    {244, 244, "textureProjLod"}, {245, 245, "textureProj"}, {246, 246, "textureLod"},
    {247, 247, "textureProjLod"}, {248, 250, "textureOffset"}, {251, 253, "texture"}, {254, 256, "textureLod"},
    {260, 263, "textureProjOffset"}, {264, 266, "textureLod"}, {267, 273, "textureLodOffset"},
    {274, 277, "textureProjLodOffset"}, {278, 283, "texelFetch"}, {284, 289, "texelFetchOffset"},
    {290, 300, "textureGrad"}, {301, 311, "textureGradOffset"}, {312, 315, "textureProjGrad"},
    {316, 322, "textureProjGradOffset"}, {323, 323, "textureGrad"}, {324, 324, "textureProjGrad"},
    {325, 325, "textureGrad"}, {326, 326, "textureProjGrad"}, {327, 328, "textureGrad"},
    {329, 329, "textureProjGrad"},
};

// Octal 1111: the same selector in four 3-bit fields, so every lane reads the same component.
constexpr uint32_t kReadX = 0x249u;
// Octal 5555: selector 5 reads 0.0 in each lane, so the contents of the register the operand names
// do not matter.
constexpr uint32_t kZeros = 0xB6Du;
constexpr uint32_t kOnes = 0xDB6u;
// Size of the operand array in GenerateSamplerAccess; SamplerArguments caps its count at the same
// number, so the two must change together.
constexpr size_t kMaxSamplerOperands = 16;

}  // namespace

unsigned long TKyvCompiler::SamplerArguments(TIntermAggregate* node) {
  const size_t n = node->getSequence().size();
  return static_cast<unsigned long>(n < kMaxSamplerOperands ? n : kMaxSamplerOperands);
}

const SamplerCallDescription* FindSamplerCall(int op) {
  // The range test has to come first, since it guards the table index that follows.
  if (op < 178 || op > 329 || !kTable.present[op - 178]) return nullptr;
  return &kTable.entries[op - 178];
}

const char* TextureFunctionName(int op) {
  for (const NameRange& r : kNames) {
    if (op >= r.lo && op <= r.hi) return r.name;
  }
  return nullptr;
}

// For ivec2(-1, 2), -1 gives 0x7F << 1 = 0xFE in byte 0 and 2 gives 4 in byte 1, so the word is
// 0x04FE.
uint32_t PackTexelOffset(TIntermConstantUnion* constant) {
  const constUnion* v = constant->getUnionArrayPointer();
  if (v == nullptr) return 0;
  const int64_t cells = ConstantCellCount(constant->getTypeRef());
  int n = constant->getTypeRef().getNominalSize();
  // The two limits keep the loop within the four bytes of the word and within the cells the
  // constant really has.
  if (n > 4) n = 4;
  if (n > cells) n = static_cast<int>(cells);
  uint32_t word = 0;
  for (int i = 0; i < n; ++i) {
    int32_t value;
    switch (v[i].getType()) {
      case EbtInt: value = v[i].getIConst(); break;
      case EbtUInt: value = static_cast<int32_t>(v[i].getUConst()); break;
      case EbtBool: value = v[i].getBConst() ? 1 : 0; break;
      default: {
        const float f = v[i].getFConst();
        // Converting a NaN, an infinity or a float beyond the int range is undefined in C++, so
        // these become 0 before the cast.
        value = std::isfinite(f) && std::fabs(f) < 2147483648.0f ? static_cast<int32_t>(f) : 0;
        break;
      }
    }
    // The mask comes before the shifts; without it the sign bits of a negative component would
    // spill into the bytes of the next ones.
    word |= ((static_cast<uint32_t>(value) & 0x7Fu) << 1) << (8 * i);
  }
  return word;
}

// Arguments the access did not read (a call with more of them than its
// instruction takes) are dropped, so that the call leaves exactly its result.
void TKyvCompiler::KeepOnlyResult(size_t depth) {
  // With at most one operand above depth there is nothing to drop. Otherwise the result is saved
  // before the trim: at depth 4 with 7 operands, the top is popped, the stack cut to 4 and the
  // result pushed back, leaving 5.
  if (StackDepth() <= depth + 1) return;
  const Operand result = Pop();
  TrimStack(depth);
  Push(result);
}

// Evaluates the arguments into held operands, then pushes them again for each texture instruction:
// once for a sampler known at translation time, once per element for an array indexed at run time.
void TKyvCompiler::GenerateSamplerAccess(TIntermAggregate* node, TexType withOptional, TexType withoutOptional,
                                         bool projective, bool shadow, bool lod, bool offset, int offsetArgument) {
  TIntermSequence& args = node->getSequence();
  // The argument count at which the optional last argument is present: sampler, coordinate and
  // optional make 3, an offset makes it 4. So textureOffset with three arguments uses
  // withoutOptional, with four withOptional.
  const size_t threshold = offset ? 4 : 3;
  if (args.empty()) {
    internalError("Not enough operands in a sampler call.");
    // A temporary stands in for the result, so the caller still finds an operand on the stack.
    PushResultTemp(node);
    return;
  }
  // This visit serves the array size; the loop below visits the sampler again as k = 1, and that
  // operand is the one held.
  TraverseNode(args[0]);
  const Operand first = Pop();
  const int64_t arraySize = first.symbol != nullptr ? first.symbol->GetType().arraySize : 1;

  Operand held[kMaxSamplerOperands];
  size_t count = 0;
  // k counts from 1 to match offsetArgument, whose 0 therefore never matches an argument.
  for (size_t k = 1; k <= args.size(); ++k) {
    TIntermNode* arg = args[k - 1];
    TraverseNode(arg);
    Operand op = Pop();
    TIntermTyped* typed = arg != nullptr ? arg->getAsTyped() : nullptr;
    TIntermConstantUnion* constant = typed != nullptr ? typed->getAsConstantUnion() : nullptr;
    if (constant != nullptr) {
      // Every constant argument gets a packed word, whatever its position; the position matters
      // only for reporting an offset that is not constant.
      op.offsetWord = PackTexelOffset(constant);
    } else if (static_cast<int>(k) == offsetArgument) {
      externalError("Offset operand to a texture lookup function call must be a constant.",
                    typed != nullptr ? typed->getLine() : 0);
      op.offsetWord = 0;
    }
    // Surplus arguments are still visited and popped, so the stack stays balanced, but they are
    // not kept.
    if (count == kMaxSamplerOperands) {
      internalError("Too many operands in a sampler call.");
      continue;
    }
    held[count++] = op;
  }
  if (count < 2) internalError("Not enough operands in a sampler call.");
  const TexType texType = args.size() < threshold ? withoutOptional : withOptional;
  auto pushHeld = [&]() {
    for (size_t i = 0; i < count; ++i) Push(held[i]);
  };

  const Operand& sampler = held[0];
  if (sampler.indexSymbol == nullptr) {
    // Explicit-level rows name TEX_BIAS for both kinds, so a textureLod call in a vertex shader
    // does not match this test. After the report, code is generated all the same.
    if (withOptional == TEX_BIAS && withoutOptional == TEX_SAMPLE && args.size() >= threshold &&
        node->getOp() != 231 && getLanguage() == EShLangVertex) {
      internalError("Texture lookup functions containing bias parameter only available in FS, not VS");
    }
    const size_t depth = StackDepth();
    pushHeld();
    AddSamplerTextureOp(node, texType, projective, shadow, lod, offset, nullptr);
    KeepOnlyResult(depth);
    return;
  }

  // A sampler array indexed at run time: every element is sampled inside an
  // ifc on (index == element), all into one result.
  Symbol* s = sampler.symbol;
  Symbol* index = sampler.indexSymbol;
  // Saved because the loop renumbers the sampler symbol itself.
  const uint32_t base = s != nullptr ? s->GetILID() : 0;
  const auto samplerPrecision = static_cast<TPrecision>(s != nullptr ? s->GetType().precision : static_cast<uint32_t>(EbpHigh));
  Operand t1;
  t1.symbol = GetNewTemp(static_cast<SymbolDimension>(s != nullptr ? s->GetType().dimension : SD_SCALAR),
                         samplerPrecision);
  Operand t2;
  t2.symbol = GetNewTemp(SD_SCALAR, static_cast<TPrecision>(index->GetType().precision));
  if (arraySize < 1) {
    if (s != nullptr) s->SetILID(base);
    return;
  }
  // Null on the first pass; later passes hand the operand back, so all elements write the same
  // result.
  Symbol* result = nullptr;
  for (int64_t i = 0; i < arraySize; ++i) {
    // The held sampler operand points to this symbol, so renumbering it redirects the access: with
    // base 4, pass i = 2 samples register 6.
    if (s != nullptr) s->SetILID(base + static_cast<uint32_t>(i));
    IL_Float lanes = IL_Float::Of(static_cast<float>(i), 0.0f, 0.0f, 0.0f);
    Operand element;
    element.symbol = SymbolFromFloatConstantDefinition(&lanes, samplerPrecision);
    element.swizzle = kReadX;
    Operand zeros = t1;
    zeros.swizzle = kZeros;
    Operand ones = t1;
    ones.swizzle = kOnes;
    Operand t1x = t1;
    t1x.swizzle = 1;
    Operand indexX;
    indexX.symbol = index;
    indexX.swizzle = kReadX;
    // These two stay below the operands of the subtraction and are consumed by the select after
    // it.
    Push(zeros);
    Push(ones);
    Push(element);
    Push(indexX);
    if (IntegerOperations()) {
      Operand t2x = t2;
      t2x.swizzle = 1;
      Push(t2x);
      AddVectorOp(IL_OP_MOV, 2);
    }
    // The operand pushed last is the destination, and AddVectorOp leaves it on the stack.
    Push(t1x);
    AddVectorOp(IL_OP_SUB, 3);
    Push(t1x);
    // The difference is zero only for the matching element. With index 2 in an array of 4, passes
    // 0, 1 and 3 give a nonzero difference and their ifc blocks are not entered.
    AddSelectOp(IL_RELOP_EQ, IL_CMPVAL_0_0);
    if (s != nullptr) {
      AddIfConditionOp(IL_RELOP_NE, samplerPrecision, 5);
    } else {
      Pop();
    }
    const size_t depth = StackDepth();
    pushHeld();
    result = AddSamplerTextureOp(node, texType, projective, shadow, lod, offset, result);
    KeepOnlyResult(depth);
    currentFunction->code.push_back(IL_OP_ENDIF);
    // Each pass leaves the shared result on the stack; keeping only that of pass 0 makes the call
    // leave one operand.
    if (i > 0) Pop();
  }
  // Without this, later uses of the sampler would name the last element, register 6 for base 4 and
  // size 3.
  if (s != nullptr) s->SetILID(base);
}
