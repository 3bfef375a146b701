// The texture lookup and derivative functions that level 0 holds before
// parsing (declared once per stage and version into the set that compiles
// share, kept_builtins.cpp), each overload with its own texture operator (the
// translator's sampler lowering switches on it). ES 1.00 declares the 1.00
// functions with those of the 3D-texture and derivative extensions; ES 3.00
// declares its fifteen texture function forms for every sampler type that has
// them. Neither set names the external or YUV samplers: their type code is the
// sampler2D code, so calls on them resolve to the sampler2D overloads.
#include "frontend/builtin_function_decl.h"
#include "frontend/builtins.h"
#include "frontend/extension_support.h"

namespace {

constexpr int kDerivativeExtension = 0;  // GL_OES_standard_derivatives
constexpr int kTexture3DExtension = 1;   // GL_OES_texture_3D

// Declares a finished overload, or drops it (and counts the drop) when its
// name or a parameter name failed.
void Enter(TSymbolTable& table, TFunction* function, bool complete) {
  if (function != nullptr && complete) {
    table.insert(*function);
  } else {
    table.noteDroppedBuiltin();
  }
}

// T dFdx(T p), T dFdy(T p), T fwidth(T p) for T = float, vec2, vec3, vec4.
// The ES 1.00 set needs the derivative extension: the mask is set and the
// operator only given when the extension is supported.
void DeclareDerivatives(TSymbolTable& table, bool extensionGated) {
  constexpr struct {
    const char* name;
    TOperator op;
  } kDerivatives[] = {{"dFdx", EOpDFdx}, {"dFdy", EOpDFdy}, {"fwidth", EOpFwidth}};
  const bool supported = !extensionGated || g_glslExtensionSupport[kDerivativeExtension] != 0;
  for (int size = 1; size <= 4; ++size) {
    for (const auto& d : kDerivatives) {
      TFunction* f = NewBuiltinFunction(d.name, TType(EbtFloat, EvqTemporary, size), supported ? d.op : EOpNull);
      if (f == nullptr) {
      Enter(table, f, false);
      continue;
    }
      if (extensionGated) f->setExtensionMask(ExtensionMask(kDerivativeExtension));
      Enter(table, f, AddBuiltinParameter(table, *f, "p", BuiltinParameterType(EbtFloat, size)));
    }
  }
}

// --- ES 1.00 ---------------------------------------------------------------

// The third parameter of an ES 1.00 lookup, if any.
enum class Es100Extra : uint8_t { None, Bias, Lod };

struct Es100Texture {
  const char* name;
  TBasicType sampler;
  int8_t coord;
  Es100Extra extra;
  TOperator op;
  bool texture3D;  // gated by the 3D-texture extension
};

// The vertex set in declaration order, all returning vec4. The fragment set is
// the same rows without the explicit-lod ones, in the same order.
constexpr Es100Texture kEs100Textures[] = {
    {"texture2D", EbtSampler2D, 2, Es100Extra::None, static_cast<TOperator>(193), false},
    {"texture2D", EbtSampler2D, 2, Es100Extra::Bias, static_cast<TOperator>(193), false},
    {"texture2DProj", EbtSampler2D, 3, Es100Extra::None, static_cast<TOperator>(196), false},
    {"texture2DProj", EbtSampler2D, 3, Es100Extra::Bias, static_cast<TOperator>(196), false},
    {"texture2DProj", EbtSampler2D, 4, Es100Extra::None, static_cast<TOperator>(196), false},
    {"texture2DProj", EbtSampler2D, 4, Es100Extra::Bias, static_cast<TOperator>(196), false},
    {"texture2DLod", EbtSampler2D, 2, Es100Extra::Lod, static_cast<TOperator>(199), false},
    {"texture2DProjLod", EbtSampler2D, 3, Es100Extra::Lod, static_cast<TOperator>(210), false},
    {"texture2DProjLod", EbtSampler2D, 4, Es100Extra::Lod, static_cast<TOperator>(210), false},
    {"texture3D", EbtSampler3D, 3, Es100Extra::None, static_cast<TOperator>(236), true},
    {"texture3D", EbtSampler3D, 3, Es100Extra::Bias, static_cast<TOperator>(236), true},
    {"texture3DProj", EbtSampler3D, 4, Es100Extra::None, static_cast<TOperator>(239), true},
    {"texture3DProj", EbtSampler3D, 4, Es100Extra::Bias, static_cast<TOperator>(239), true},
    {"texture3DLod", EbtSampler3D, 3, Es100Extra::Lod, static_cast<TOperator>(240), true},
    {"texture3DProjLod", EbtSampler3D, 4, Es100Extra::Lod, static_cast<TOperator>(241), true},
    {"textureCube", EbtSamplerCube, 3, Es100Extra::None, static_cast<TOperator>(251), false},
    {"textureCube", EbtSamplerCube, 3, Es100Extra::Bias, static_cast<TOperator>(251), false},
    {"textureCubeLod", EbtSamplerCube, 3, Es100Extra::Lod, static_cast<TOperator>(254), false},
};

void DeclareEs100Textures(TSymbolTable& table, bool withLod) {
  const bool texture3DSupported = g_glslExtensionSupport[kTexture3DExtension] != 0;
  for (const Es100Texture& row : kEs100Textures) {
    if (row.extra == Es100Extra::Lod && !withLod) continue;
    const TOperator op = row.texture3D && !texture3DSupported ? EOpNull : row.op;
    TFunction* f = NewBuiltinFunction(row.name, TType(EbtFloat, EvqTemporary, 4), op);
    if (f == nullptr) {
      Enter(table, f, false);
      continue;
    }
    if (row.texture3D) f->setExtensionMask(ExtensionMask(kTexture3DExtension));
    bool complete = AddBuiltinParameter(table, *f, "sampler", BuiltinParameterType(row.sampler, 1)) &&
                    AddBuiltinParameter(table, *f, "coord", BuiltinParameterType(EbtFloat, row.coord));
    if (complete && row.extra != Es100Extra::None) {
      complete = AddBuiltinParameter(table, *f, row.extra == Es100Extra::Bias ? "bias" : "lod",
                                     BuiltinParameterType(EbtFloat, 1));
    }
    Enter(table, f, complete);
  }
}

// --- ES 3.00 ---------------------------------------------------------------

// The parameters of a texture function form.
enum TexArg : uint8_t { kEnd, kSampler, kCoord, kIntCoord, kLod, kIntLod, kOffset, kDx, kDy };

// What a form returns: R r (sampled), R 4 (fetched texel) or ivec n (size).
enum TexResult : uint8_t { kSampled, kFetched, kSize };

struct TextureForm {
  const char* name;
  TexResult result;
  bool projective;    // declared once per projective coordinate size
  bool biasOverload;  // a second overload with float bias last
  TexArg args[5];
};

// The forms, in the order their declarations are made.
enum TexFormIndex : int { Sz, T, TO, P, PO, L, LO, PL, PLO, F, FO, G, GO, PG, PGO, kTextureFormCount };

constexpr TextureForm kTextureForms[kTextureFormCount] = {
    {"textureSize", kSize, false, false, {kSampler, kIntLod}},
    {"texture", kSampled, false, true, {kSampler, kCoord}},
    {"textureOffset", kSampled, false, true, {kSampler, kCoord, kOffset}},
    {"textureProj", kSampled, true, true, {kSampler, kCoord}},
    {"textureProjOffset", kSampled, true, true, {kSampler, kCoord, kOffset}},
    {"textureLod", kSampled, false, false, {kSampler, kCoord, kLod}},
    {"textureLodOffset", kSampled, false, false, {kSampler, kCoord, kLod, kOffset}},
    {"textureProjLod", kSampled, true, false, {kSampler, kCoord, kLod}},
    {"textureProjLodOffset", kSampled, true, false, {kSampler, kCoord, kLod, kOffset}},
    {"texelFetch", kFetched, false, false, {kSampler, kIntCoord, kIntLod}},
    {"texelFetchOffset", kFetched, false, false, {kSampler, kIntCoord, kIntLod, kOffset}},
    {"textureGrad", kSampled, false, false, {kSampler, kCoord, kDx, kDy}},
    {"textureGradOffset", kSampled, false, false, {kSampler, kCoord, kDx, kDy, kOffset}},
    {"textureProjGrad", kSampled, true, false, {kSampler, kCoord, kDx, kDy}},
    {"textureProjGradOffset", kSampled, true, false, {kSampler, kCoord, kDx, kDy, kOffset}},
};

// Projective coordinate sizes, as a set of bits.
constexpr uint8_t kProj3 = 1;
constexpr uint8_t kProj4 = 2;

// One sampler type: what its lookups return, its sizes and the operator of
// each form (0 where the sampler has no such overload).
struct SamplerRow {
  TBasicType sampler;
  TBasicType result;    // R
  int8_t resultSize;    // r
  int8_t coord;         // c
  uint8_t projective;   // the projective c
  int8_t gradient;      // g
  int8_t offset;        // o
  int8_t sizeResult;    // n of textureSize
  int8_t fetchCoord;    // c of texelFetch
  int16_t ops[kTextureFormCount];
};

// Columns of ops: Sz T TO P PO L LO PL PLO F FO G GO PG PGO.
constexpr SamplerRow kSamplerRows[] = {
    {EbtSampler2D, EbtFloat, 4, 2, kProj3 | kProj4, 2, 2, 2, 2,
     {178, 193, 202, 196, 211, 199, 212, 210, 213, 208, 209, 323, 301, 324, 316}},
    {EbtISampler2D, EbtInt, 4, 2, kProj3 | kProj4, 2, 2, 2, 2,
     {179, 194, 203, 197, 217, 200, 218, 216, 219, 214, 215, 290, 302, 312, 317}},
    {EbtUSampler2D, EbtUInt, 4, 2, kProj3 | kProj4, 2, 2, 2, 2,
     {180, 195, 204, 198, 223, 201, 224, 222, 225, 220, 221, 291, 303, 313, 318}},
    {EbtSampler3D, EbtFloat, 4, 3, kProj4, 3, 3, 3, 3,
     {181, 236, 248, 239, 260, 240, 267, 241, 274, 278, 284, 325, 304, 326, 319}},
    {EbtISampler3D, EbtInt, 4, 3, kProj4, 3, 3, 3, 3,
     {182, 237, 249, 242, 261, 243, 268, 244, 275, 279, 285, 292, 305, 314, 320}},
    {EbtUSampler3D, EbtUInt, 4, 3, kProj4, 3, 3, 3, 3,
     {183, 238, 250, 245, 262, 246, 269, 247, 276, 280, 286, 293, 306, 315, 321}},
    {EbtSamplerCube, EbtFloat, 4, 3, 0, 3, 0, 2, 0,
     {184, 251, 0, 0, 0, 254, 0, 0, 0, 0, 0, 327, 0, 0, 0}},
    {EbtISamplerCube, EbtInt, 4, 3, 0, 3, 0, 2, 0,
     {185, 252, 0, 0, 0, 255, 0, 0, 0, 0, 0, 294, 0, 0, 0}},
    {EbtUSamplerCube, EbtUInt, 4, 3, 0, 3, 0, 2, 0,
     {186, 253, 0, 0, 0, 256, 0, 0, 0, 0, 0, 295, 0, 0, 0}},
    {EbtSampler2DShadow, EbtFloat, 1, 3, kProj4, 2, 2, 2, 0,
     {187, 229, 235, 232, 263, 233, 270, 234, 277, 0, 0, 328, 307, 329, 322}},
    {EbtSamplerCubeShadow, EbtFloat, 1, 4, 0, 3, 0, 2, 0,
     {188, 230, 0, 0, 0, 0, 0, 0, 0, 0, 0, 296, 0, 0, 0}},
    {EbtSampler2DArray, EbtFloat, 4, 3, 0, 2, 2, 3, 3,
     {189, 226, 205, 0, 0, 264, 271, 0, 0, 281, 287, 297, 308, 0, 0}},
    {EbtISampler2DArray, EbtInt, 4, 3, 0, 2, 2, 3, 3,
     {190, 227, 206, 0, 0, 265, 272, 0, 0, 282, 288, 298, 309, 0, 0}},
    {EbtUSampler2DArray, EbtUInt, 4, 3, 0, 2, 2, 3, 3,
     {191, 228, 207, 0, 0, 266, 273, 0, 0, 283, 289, 299, 310, 0, 0}},
    {EbtSampler2DArrayShadow, EbtFloat, 1, 4, 0, 2, 2, 3, 0,
     {192, 231, 0, 0, 0, 0, 0, 0, 0, 0, 0, 300, 311, 0, 0}},
};

// Every operator lies in the texture range; a projective form exists exactly
// for the samplers with a projective coordinate size.
constexpr bool SamplerRowsConsistent() {
  for (const SamplerRow& row : kSamplerRows) {
    for (int form = 0; form < kTextureFormCount; ++form) {
      const int op = row.ops[form];
      if (op != 0 && (op < EOpTextureFirst || op > EOpTextureLast)) return false;
      if (kTextureForms[form].projective && (op != 0) != (row.projective != 0)) return false;
    }
  }
  return true;
}
static_assert(SamplerRowsConsistent(), "texture operator table out of range or projective sizes missing");

TType TextureArgType(TexArg arg, const SamplerRow& row, int coord) {
  switch (arg) {
    case kSampler: return BuiltinParameterType(row.sampler, 1);
    case kCoord: return BuiltinParameterType(EbtFloat, coord);
    case kIntCoord: return BuiltinParameterType(EbtInt, row.fetchCoord);
    case kLod: return BuiltinParameterType(EbtFloat, 1);
    case kIntLod: return BuiltinParameterType(EbtInt, 1);
    case kOffset: return BuiltinParameterType(EbtInt, row.offset);
    case kDx:
    case kDy: return BuiltinParameterType(EbtFloat, row.gradient);
    case kEnd: break;
  }
  return BuiltinParameterType(EbtVoid, 1);
}

const char* TextureArgName(TexArg arg) {
  switch (arg) {
    case kSampler: return "sampler";
    case kCoord:
    case kIntCoord: return "coord";
    case kLod:
    case kIntLod: return "lod";
    case kOffset: return "offset";
    case kDx: return "dx";
    case kDy: return "dy";
    case kEnd: break;
  }
  return "";
}

// One call of a form for one sampler: its overload without bias, then (for the
// forms that take one) the same with float bias last, both with the operator.
void DeclareTextureForm(TSymbolTable& table, const TextureForm& form, const SamplerRow& row, TOperator op, int coord) {
  TType result(row.result, EvqTemporary, row.resultSize);
  if (form.result == kFetched) result = TType(row.result, EvqTemporary, 4);
  if (form.result == kSize) result = TType(EbtInt, EvqTemporary, row.sizeResult);
  const int overloads = form.biasOverload ? 2 : 1;
  for (int overload = 0; overload < overloads; ++overload) {
    TFunction* f = NewBuiltinFunction(form.name, result, op);
    if (f == nullptr) {
      Enter(table, f, false);
      continue;
    }
    int parameters = overload;
    for (TexArg arg : form.args) parameters += arg != kEnd ? 1 : 0;
    f->reserveParameters(parameters);
    bool complete = true;
    for (TexArg arg : form.args) {
      if (arg == kEnd || !complete) break;
      complete = AddBuiltinParameter(table, *f, TextureArgName(arg), TextureArgType(arg, row, coord));
    }
    if (complete && overload == 1) complete = AddBuiltinParameter(table, *f, "bias", BuiltinParameterType(EbtFloat, 1));
    Enter(table, f, complete);
  }
}

// Form by form; within a form sampler by sampler. A projective form is made
// first with coordinate size 3 (the 2D samplers), then with size 4.
void DeclareEs300Textures(TSymbolTable& table) {
  for (int formIndex = 0; formIndex < kTextureFormCount; ++formIndex) {
    const TextureForm& form = kTextureForms[formIndex];
    for (uint8_t projective : {kProj3, kProj4}) {
      for (const SamplerRow& row : kSamplerRows) {
        const int op = row.ops[formIndex];
        if (op == 0) continue;
        if (form.projective) {
          if ((row.projective & projective) == 0) continue;
          DeclareTextureForm(table, form, row, static_cast<TOperator>(op), projective == kProj3 ? 3 : 4);
        } else {
          DeclareTextureForm(table, form, row, static_cast<TOperator>(op), row.coord);
        }
      }
      if (!form.projective) break;
    }
  }
}

}  // namespace

void InitVertexFunctions(TSymbolTable& table) { DeclareEs100Textures(table, true); }

void InitFragmentFunctions(TSymbolTable& table) {
  DeclareDerivatives(table, true);
  DeclareEs100Textures(table, false);
}

void InitVertexFunctionsHalti(TSymbolTable& table) { DeclareEs300Textures(table); }

void InitFragmentFunctionsHalti(TSymbolTable& table) {
  DeclareDerivatives(table, false);
  DeclareEs300Textures(table);
}
