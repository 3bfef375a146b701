// External YUV images and colour conversion: the planes of an external image
// sampled into the components the YUV-to-RGB matrices read (V in x, Y in y,
// U in z), the matrix rows as literals or as driver-filled uniforms, the
// run-time flag telling whether the image holds YUV data, and the conversion
// of a value written to a YUV output.
#include <algorithm>
#include <vector>

#include "translator/color_conversion.h"
#include "translator/kyv_compiler.h"
#include "translator/sampler_calls.h"

namespace {

constexpr uint32_t kOnes = 0xDB6u;       // all four selectors read 1.0
// Selectors take three bits each, the first in the lowest bits, with 1 to 4 for x to w. 0x899
// therefore splits into 1, 3, 2, 4.
constexpr uint32_t kXzyw = 0x899u;
constexpr uint32_t kYxzw = 0x8CAu;
// Four images share a block of 13 registers: one vector of flags, then three matrix rows per
// image. The fragment block is thus 208 to 220, and the output flag at 207 lies just below it.
constexpr uint32_t kFragmentBase = 208;  // flags and rows of the fragment stage
constexpr uint32_t kVertexBase = 239;
constexpr uint32_t kOutputFlag = 207;    // channel order of a YUV output, in x

// A destination writing the listed components ("_y_w").
Operand Writing(Operand op, const char* mask) {
  // All selectors are cleared first, so a '_' position stays 0 and is not written, while the
  // operand's other bits survive. "_y_w" gives 2 in the second position and 4 in the fourth,
  // 0x810.
  uint32_t word = op.swizzle & ~operand_bits::kSelectors;
  for (int i = 0; i < 4; ++i) {
    if (mask[i] != '_') word = WithSelector(word, i, static_cast<Swiz>(i + 1));
  }
  op.swizzle = word;
  return op;
}

// The planes of an external image as ES 1.00 samples it.
int PlanesOf(uint32_t kind) {
  switch (kind) {
    case SD_SAMPLER_EXTERNAL: case SD_SAMPLER_EXTERNAL_YV12: return 3;
    case SD_SAMPLER_EXTERNAL_NV21: case SD_SAMPLER_EXTERNAL_NV12TILED: case SD_SAMPLER_EXTERNAL_NV12: return 2;
    default: return 1;
  }
}

// The destination of plane i of a multi-plane fetch.
Operand PlaneDestination(uint32_t kind, int plane, const Operand& result, const Operand& planeTemp) {
  // The kinds with a fixed layout build V, Y and U in the result itself through their masks. For
  // SD_SAMPLER_EXTERNAL plane 0 fills the whole result, so planes 1 and 2 go to planeTemp, which
  // AddFormatConversionPatching adds in afterwards.
  switch (kind) {
    case SD_SAMPLER_EXTERNAL:
      if (plane == 0) return Writing(result, "xyzw");
      return plane == 1 ? Writing(planeTemp, "xy_w") : Writing(planeTemp, "__z_");
    case SD_SAMPLER_EXTERNAL_YV12:
      return plane == 0 ? Writing(result, "_y_w") : (plane == 1 ? Writing(result, "x__w") : Writing(result, "__zw"));
    case SD_SAMPLER_EXTERNAL_NV21: case SD_SAMPLER_EXTERNAL_NV12TILED: case SD_SAMPLER_EXTERNAL_NV12:
      return plane == 0 ? Writing(result, "_y_w") : Writing(result, "x_zw");
    default:
      return result;
  }
}

}  // namespace

// A name not yet recorded gives the list's size, which is the index it will have once appended.
// The caller relies on this to spot a new sampler.
int TKyvCompiler::ExternalSamplerIndex(const Symbol* sampler) const {
  const auto it = std::find(externalSamplers.begin(), externalSamplers.end(), sampler->GetName());
  return static_cast<int>(it - externalSamplers.begin());
}

uint32_t TKyvCompiler::ReservedRegisterBase() const {
  return getLanguage() == EShLangFragment ? kFragmentBase : kVertexBase;
}

// Expects the texture sources on the stack. The converted colour is left on top of the stack,
// whereas the returned symbol is the one that received the raw sample.
Symbol* TKyvCompiler::AddExternalImageTextureOp(TIntermAggregate*, TexType texType, bool projective, bool shadow,
                                                bool lod, Symbol* s, Symbol* result) {
  const uint32_t kind = s->GetType().dimension;
  const auto p = static_cast<TPrecision>(s->GetType().precision);
  int planes = PlanesOf(kind);
  const bool isOES = kind == SD_SAMPLER_EXTERNAL;
  const int k = ExternalSamplerIndex(s);
  const EShLanguage stage = getLanguage();
  // Keeps the rows within the 13 registers of one block: k = 3 gives 9 and passes, k = 4 gives 12
  // + 1 = 13 and is reported. Each of these stages can therefore use four external samplers.
  if ((stage == EShLangVertex || stage == EShLangFragment) && 3 * k + k / 4 > 12) {
    internalError("External sampler exceed max allowed numbers");
  }
  const uint32_t selector = ProfileSelector();
  Operand planeTemp;
  Operand flag;
  if (isOES) {
    planeTemp.symbol = GetNewTemp(SD_VEC4, p);
    planeTemp.SetMask();
    // Only SD_SAMPLER_EXTERNAL needs the run-time flag, since the other kinds fix the layout at
    // compile time. The flag's form must match the IF emitted for it further down.
    if (selector < 3) {
      // A boolean constant register the driver sets.
      const uint32_t id = stage == EShLangFragment ? static_cast<uint32_t>(k) + 16
                          : selector == 0          ? static_cast<uint32_t>(k) + 4
                                                   : static_cast<uint32_t>(k);
      SymbolType t;
      t.dimension = SD_SCALAR;
      t.precision = t.defaultPrecision = static_cast<uint16_t>(p);
      flag.symbol = Own(new Symbol(t, SF_CONSTANT, id, false));
    } else {
      SymbolType t;
      t.dimension = SD_VEC4;
      t.precision = t.defaultPrecision = static_cast<uint16_t>(p);
      // One vector holds the flags of four images, one per component. In the fragment stage k = 2
      // reads register 208, component z.
      flag.symbol = Own(new Symbol(t, SF_UNIFORM, ReservedRegisterBase() + 13u * static_cast<uint32_t>(k / 4), false));
      flag.swizzle = static_cast<Swiz>(k % 4 + 1);
    }
  }
  // Appended only after k was taken, so later samples of the same image find the same index and
  // with it the same flag and rows.
  if (static_cast<size_t>(k) == externalSamplers.size()) externalSamplers.push_back(s->GetName());
  // These profiles take one fetch whatever the kind, so the multi-plane path is not entered for
  // them.
  if (selector == 3 || selector == 4) planes = 1;

  if (result == nullptr) result = GetNewTemp(SD_VEC4, p);
  Operand r;
  r.symbol = result;
  r.SetMask();
  ILOpCode op;
  int count;
  // op and count have no initial value, so their uses below depend on sampled.
  const bool sampled = OlderTextureInstruction(texType, op, count);
  const int stageId = static_cast<int>(s->GetILID());
  std::vector<uint32_t>& code = currentFunction->code;
  Operand out;

  if (planes == 1) {
    Push(r);
    if (sampled) AddNewStyleTextureOp(op, count, projective, shadow, stageId, lod, result);
    if (isOES) AddIfConditionOpScalar(flag, k % 4, IL_RELOP_NE, p, 5);
    // One plane only: nothing wrote the plane temporary, so it is not added.
    AddFormatConversionPatching(r, planeTemp, out, 0, p, CONVERT_EXTERNAL, false, k);
    if (isOES) {
      // The conversion in the first arm wrote out. This arm copies the raw sample there too, so
      // code after the ENDIF reads one register whichever arm ran.
      code.push_back(IL_OP_ELSE);
      Pop();
      Push(r);
      Push(out);
      AddScalarOp(IL_OP_MOV, 2);
      code.push_back(IL_OP_ENDIF);
    }
    return result;
  }

  if (isOES) {
    if (selector < 3) {
      // The flag register as a bare CONST_BOOL source token.
      code.push_back(IL_OP_IFNZ);
      // The id fills the low 16 bits and the register type starts at bit 16. Image 2 of the
      // fragment stage has id 18, so its low half is 0x0012.
      code.push_back((flag.symbol->GetILID() & 0xFFFFu) | static_cast<uint32_t>(IL_REGTYPE_CONST_BOOL) << 16);
    } else {
      AddIfConditionOpScalar(flag, k % 4, IL_RELOP_NE, p, 5);
    }
  }
  Push(r);
  AddYUVFetch(r, planeTemp, static_cast<SymbolDimension>(kind), planes, texType, stageId, projective, shadow, lod,
              result);
  AddFormatConversionPatching(r, planeTemp, out, isOES ? 1 : 0, p, CONVERT_EXTERNAL, false, k);
  if (!isOES) {
    // AddYUVFetch put the sources back, so they still lie beneath out. For a texType of value 0
    // this pops two entries, out and one source, and then out is pushed again alone.
    const int extra = texType <= TEX_GRADIENTS ? static_cast<int>(texType) + 2 : 0;
    for (int i = 0; i < extra; ++i) Pop();
    Push(out);
  } else {
    // Not YUV data: one plain sample into the converted result.
    code.push_back(IL_OP_ELSE);
    // The sources are still on the stack with out above them, so this sample writes straight into
    // out. That is why they are not popped before the ELSE.
    if (sampled) AddNewStyleTextureOp(op, count, projective, shadow, stageId, lod, nullptr);
    code.push_back(IL_OP_ENDIF);
  }
  return result;
}

void TKyvCompiler::AddYUVFetch(Operand& result, Operand& planeTemp, SymbolDimension kind, int planes, TexType texType,
                               int stage, bool projective, bool shadow, bool lod, Symbol* resultSymbol) {
  ILOpCode op;
  int n;
  if (!OlderTextureInstruction(texType, op, n)) return;
  std::vector<Operand> kept;
  // Popping reverses the order: with S, R on the stack, kept becomes R, S. The loops count down
  // from n - 1 to restore the original order, and index 0, the destination, is replaced for each
  // plane.
  for (int i = 0; i < n; ++i) kept.push_back(Pop());  // destination first
  for (int plane = 0; plane < planes; ++plane) {
    for (int i = n - 1; i >= 1; --i) Push(kept[static_cast<size_t>(i)]);
    Push(PlaneDestination(kind, plane, result, planeTemp));
    // The planes sit on consecutive sampler stages: a two-plane image at stage 4 is read from 4
    // and 5.
    AddNewStyleTextureOp(op, n, projective, shadow, stage + plane, lod, resultSymbol);
    Pop();
  }
  // The stack ends as it was found, because the caller may need the same sources for its plain
  // sample.
  for (int i = n - 1; i >= 0; --i) Push(kept[static_cast<size_t>(i)]);
}

// Here planes selects a step rather than a count: 1 fetches the first plane, 2 fetches the other
// two. Other values or kinds emit nothing and leave the stack as it was.
void TKyvCompiler::AddYUVFetchExternalImageKvask(Operand& result, SymbolDimension kind, int planes, TexType texType,
                                                 int stage, bool projective, bool shadow, bool lod,
                                                 Symbol* resultSymbol) {
  ILOpCode op;
  int n;
  if (!OlderTextureInstruction(texType, op, n)) return;
  std::vector<Operand> kept;
  for (int i = 0; i < n; ++i) kept.push_back(Pop());
  auto sample = [&](const Operand& destination, int at) {
    for (int i = n - 1; i >= 1; --i) Push(kept[static_cast<size_t>(i)]);
    Push(destination);
    AddNewStyleTextureOp(op, n, projective, shadow, at, lod, resultSymbol);
    Pop();
  };
  if (kind == SD_SAMPLER_EXTERNAL && planes == 1) {
    sample(Writing(result, "xyzw"), stage);
  } else if (kind == SD_SAMPLER_EXTERNAL && planes == 2) {
    // The two masks do not overlap, so neither fetch overwrites the other. With stage 4, z comes
    // from stage 6 and x, y and w from stage 5.
    sample(Writing(result, "__z_"), stage + 2);
    sample(Writing(result, "xy_w"), stage + 1);
  }
  for (int i = n - 1; i >= 0; --i) Push(kept[static_cast<size_t>(i)]);
}

// Replaces the colour on top of the stack with a new temporary holding the converted value, also
// returned through out. The caller's colour operand is changed as well: its mask is reset and the
// plane temporary may be added into it.
void TKyvCompiler::AddFormatConversionPatching(Operand& colour, Operand& planeTemp, Operand& out, int addPlaneTemp,
                                               TPrecision precision, int format, bool outputSet, int k) {
  const int set = outputSet ? 1 : 0;
  // Input and output conversions keep separate sets of three rows, so a shader that uses both does
  // not evict one with the other.
  Operand* rows = &matrixCaches[3 * set];
  const bool literal = format != CONVERT_EXTERNAL || ProfileSelector() < 3;
  // Literal rows are reused only within the same function, format and precision. Uniform rows are
  // rebuilt on each call, as their registers depend on k.
  const bool reuse = literal && rows[0].symbol != nullptr && matrixCacheFunction[set] == currentFunction &&
                     matrixCacheFormat[set] == format && matrixCachePrecision[set] == static_cast<uint32_t>(precision);
  if (!reuse) {
    const float* matrix = ColorConversion::GetColorConversionMatrix(static_cast<ConversionFormatType>(format));
    for (int r = 0; r < 3; ++r) {
      Symbol* row;
      if (literal) {
        row = NewLiteralSymbol(precision, EbtFloat);
        const IL_Float lanes = IL_Float::Of(matrix[4 * r], matrix[4 * r + 1], matrix[4 * r + 2], matrix[4 * r + 3]);
        AddConstantDefinition(&lanes, precision, row->GetILID(), EbtFloat);
      } else {
        SymbolType t;
        t.dimension = SD_VEC4;
        t.precision = t.defaultPrecision = static_cast<uint16_t>(precision);
        // The 1 skips the block's flag vector and k / 4 those of later blocks. In the fragment
        // stage k = 2 gives 208 + 6 + 0 + 1 = 215 for the first row, then 216 and 217.
        const uint32_t id = ReservedRegisterBase() + 3u * static_cast<uint32_t>(k) + static_cast<uint32_t>(k / 4) +
                            1u + static_cast<uint32_t>(r);
        row = Own(new Symbol(t, SF_UNIFORM, id, false));
      }
      rows[r] = Operand();
      rows[r].symbol = row;
    }
    // A null function never matches currentFunction, so uniform rows left in the cache cannot be
    // taken for literals later.
    matrixCacheFunction[set] = literal ? currentFunction : nullptr;
    matrixCacheFormat[set] = format;
    matrixCachePrecision[set] = static_cast<uint32_t>(precision);
  }

  Pop();
  colour.SetMask();
  out = Operand();
  out.symbol = GetNewTemp(SD_VEC4, precision);
  // Adds the separately fetched planes into colour in place. This has to come before the dot
  // products, which read colour alone.
  if (addPlaneTemp != 0) {
    Push(planeTemp);
    Push(colour);
    Push(colour);
    AddVectorOp(IL_OP_ADD, 3);
    Pop();
  }
  static const char* const kComponent[3] = {"x___", "_y__", "__z_"};
  // Each row yields one component. The results go to out and not back into colour, because rows 1
  // and 2 still need the unconverted x and y.
  for (int r = 0; r < 3; ++r) {
    Push(rows[r]);
    Push(colour);
    Push(Writing(out, kComponent[r]));
    AddVectorOp(IL_OP_DP4, 3);
    Pop();
  }
  // The selectors supply the constant 1.0, so the register's contents do not matter. The converted
  // colour has w = 1.0 whatever was sampled.
  Operand one = out;
  one.swizzle = kOnes;
  Push(one);
  Push(Writing(out, "___w"));
  AddScalarOp(IL_OP_MOV, 2);
  Pop();
  out.SetMask();
  Push(out);
}

// Expects the value on the stack with the output destination above it, and leaves the destination
// on top. The value is first moved to a temporary so it can be converted and reordered before the
// output is written.
void TKyvCompiler::AddYUVOutputPatching(TLayout layout, TPrecision precision) {
  const Operand v = Pop();
  Operand t;
  t.symbol = GetNewTemp(SD_VEC4, precision);
  t.SetMask();
  Push(t);
  AddVectorOp(IL_OP_MOV, 2);
  SymbolType flagType;
  flagType.dimension = SD_VEC4;
  flagType.precision = flagType.defaultPrecision = static_cast<uint16_t>(precision);
  // Not handed to Own but deleted at the end of this method, so gx must not be kept beyond it.
  Symbol* g = new Symbol(flagType, SF_UNIFORM, kOutputFlag, false);
  Operand gx;
  gx.symbol = g;
  gx.swizzle = 1;
  // Layout 5 skips the matrix, and the Pop below then yields t itself instead of the converted
  // copy.
  if (layout != 5) {
    const int format = layout == 3 ? CONVERT_601_RGB_TO_YUV : (layout == 4 ? CONVERT_709_RGB_TO_YUV : CONVERT_Y2Y);
    Operand none;
    Operand out;
    // These formats use literal rows, so the image index 0 is not read, and none is ignored
    // because no plane temporary is added.
    AddFormatConversionPatching(t, none, out, 0, precision, format, true, 0);
  }
  const Operand w = Pop();
  auto write = [&](uint32_t selectors) {
    Operand from = w;
    // Only the selectors are replaced. With kXzyw the output's y receives the value's z, and its z
    // the value's y.
    from.swizzle = (from.swizzle & ~operand_bits::kSelectors) | selectors;
    Push(from);
    Push(v);
    AddVectorOp(IL_OP_MOV, 2);
  };
  if (ProfileSelector() != 4) {
    // The driver's flag chooses the channel order: xzyw when set.
    AddIfConditionOpScalar(gx, 0, IL_RELOP_NE, precision, 5);
    write(kXzyw);
    // Each write leaves v on the stack. Dropping the first arm's copy makes the two arms together
    // leave just one.
    Pop();
    currentFunction->code.push_back(IL_OP_ELSE);
    write(operand_bits::kIdentity);
    currentFunction->code.push_back(IL_OP_ENDIF);
  } else {
    write(kYxzw);
  }
  delete g;
}
