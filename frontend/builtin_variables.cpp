// The built-in variables, constants and the depth-range uniform declared at the
// start of every compile.
#include "frontend/builtins.h"

#include "frontend/compiler_options.h"
#include "frontend/extension_support.h"
#include "frontend/symbol_table.h"

namespace {

// A built-in's type: no matrix, no array, the precision also as its default.
TType BuiltinType(TBasicType basic, TQualifier qualifier, int size, TPrecision precision) {
  TType type(basic, qualifier, size, false, false, precision);
  type.setDefPrecision(precision);
  return type;
}

// Declares one variable; skipped when the pool cannot hold its name.
TVariable* Declare(TSymbolTable& table, const char* name, const TType& type, uint32_t extensionMask = 0,
                   bool userType = false) {
  TString* poolName = NewPoolTString(name);
  if (poolName == nullptr) return nullptr;
  TVariable* variable = new TVariable(poolName, type, userType);
  variable->setExtensionMask(extensionMask);
  // The result of the insert isn't looked at. For a name already declared, as with gl_PointCoord
  // in ES 3.00, the earlier variable stands and the one returned here isn't what a lookup finds.
  table.insert(*variable);
  return variable;
}

// Takes the limit's value at the moment of the call, so any adjustment of g_resourceLimits has to
// come first. Without a pool name the constant is left out and the compile goes on.
void DeclareLimit(TSymbolTable& table, int limit, TPrecision precision) {
  TVariable* constant =
      Declare(table, kResourceLimitNames[limit], BuiltinType(EbtInt, EvqConst, 1, precision));
  if (constant == nullptr) return;
  constUnion* value = new constUnion[1];
  value[0].setIConst(g_resourceLimits[limit]);
  constant->setConstPointer(value);
}

// One row of a stage's built-in variables. A precision of -1 stands for the
// caller's precision.
struct BuiltinRow {
  EShLanguage stage;
  const char* name;
  TBasicType basic;
  int size;
  TQualifier qualifier;
  int precision;
  uint32_t extensionMask;
};

// Lies outside TPrecision, whose values are 0 to 3, so that a row can still ask for EbpUndefined
// (0) itself, as gl_FragDepthEXT does.
constexpr int kCallerPrecision = -1;

// gl_PointCoord has no row here because InitFragmentVarying declares it for the fragment stage of
// both language versions.
constexpr BuiltinRow kEs100Builtins[] = {
    {EShLangVertex, "gl_Position", EbtFloat, 4, EvqPosition, EbpHigh, 0},
    {EShLangVertex, "gl_PointSize", EbtFloat, 1, EvqPointSize, EbpHigh, 0},
    {EShLangFragment, "gl_FrontFacing", EbtBool, 1, EvqFace, kCallerPrecision, 0},
    {EShLangFragment, "gl_FragCoord", EbtFloat, 4, EvqFragCoord, kCallerPrecision, 0},
    {EShLangFragment, "gl_FragColor", EbtFloat, 4, EvqFragColor, kCallerPrecision, 0},
    {EShLangFragment, "gl_FragDepthEXT", EbtFloat, 1, EvqFragDepthEXT, EbpUndefined, ExtensionMask(7)},
    {EShLangFragment, "gl_FragDepth_vec4_MEBA", EbtFloat, 4, EvqFragDepthVec4, EbpHigh, ExtensionMask(6)},
    // An array of gl_MaxDrawBuffers elements.
    {EShLangFragment, "gl_FragData", EbtFloat, 4, EvqFragData, kCallerPrecision, 0},
    {EShLangFragment, "gl_FogFactor", EbtFloat, 1, EvqFogBlend, kCallerPrecision, ExtensionMask(2)},
    {EShLangFragment, "gl_LineCoord", EbtFloat, 2, EvqLineCoord, kCallerPrecision, ExtensionMask(3)},
};

// In the fragment stage gl_PointCoord is already declared as a varying input,
// which stands: this row only takes a unique id.
constexpr BuiltinRow kEs300Builtins[] = {
    {EShLangVertex, "gl_Position", EbtFloat, 4, EvqPosition, EbpHigh, 0},
    {EShLangVertex, "gl_PointSize", EbtFloat, 1, EvqPointSize, EbpHigh, 0},
    {EShLangVertex, "gl_VertexID", EbtInt, 1, EvqVertexID, kCallerPrecision, 0},
    {EShLangVertex, "gl_InstanceID", EbtInt, 1, EvqInstanceID, kCallerPrecision, 0},
    {EShLangFragment, "gl_FrontFacing", EbtBool, 1, EvqFace, kCallerPrecision, 0},
    {EShLangFragment, "gl_FragCoord", EbtFloat, 4, EvqFragCoord, kCallerPrecision, 0},
    {EShLangFragment, "gl_FragDepth", EbtFloat, 1, EvqFragDepth, EbpHigh, 0},
    {EShLangFragment, "gl_PointCoord", EbtFloat, 2, EvqPointCoord, kCallerPrecision, 0},
    {EShLangFragment, "gl_FogFactor", EbtFloat, 1, EvqFogBlend, kCallerPrecision, ExtensionMask(2)},
    {EShLangFragment, "gl_LineCoord", EbtFloat, 2, EvqLineCoord, kCallerPrecision, ExtensionMask(3)},
};

template <size_t N>
void DeclareRows(const BuiltinRow (&rows)[N], EShLanguage stage, TSymbolTable& table, TPrecision precision) {
  for (const BuiltinRow& row : rows) {
    if (row.stage != stage) continue;
    // With a caller precision of EbpMedium, gl_FragCoord becomes medium while gl_Position keeps
    // the high precision fixed in its row.
    const TPrecision p = row.precision == kCallerPrecision ? precision : static_cast<TPrecision>(row.precision);
    TType type = BuiltinType(row.basic, row.qualifier, row.size, p);
    if (row.qualifier == EvqFragData) {
      type.setArray(true);
      // The row gives only the element type; a draw buffer limit of 4 makes this a four-element
      // array of vec4. DeclareBuiltIns runs InitStandardUniforms earlier, so the limit read here
      // has already been raised to its floor.
      type.setArraySize(g_resourceLimits[ELimitMaxDrawBuffers]);
    }
    Declare(table, row.name, type, row.extensionMask);
  }
}

}  // namespace

void InitFragmentVarying(TSymbolTable& table, TPrecision precision) {
  Declare(table, "gl_PointCoord", BuiltinType(EbtFloat, EvqVaryingIn, 2, precision));
}

void InitStandardUniforms(TSymbolTable& table, TPrecision precision) {
  for (int i = ELimitMaxVertexAttribs; i <= ELimitMaxDrawBuffers; ++i) {
    // The raised value is written back to the global table, so it also holds for later readers and
    // not just for the constant declared next.
    if (g_resourceLimits[i] < kResourceLimitFloors[i]) g_resourceLimits[i] = kResourceLimitFloors[i];
    DeclareLimit(table, i, precision);
  }
  if (table.getIsEs300() == 0) return;
  // These limits exist only for ES 3.00 and are declared as they stand, without a floor.
  for (int i = ELimitMaxVertexOutputVectors; i <= ELimitMaxProgramTexelOffset; ++i) DeclareLimit(table, i, precision);
}

void InitDepthRangeUniform(TSymbolTable& table) {
  TTypeList* members = new TTypeList;
  // The members carry no precision of their own; the structure around them is declared high.
  for (const char* field : {"near", "far", "diff"}) {
    TType* member = new TType(BuiltinType(EbtFloat, EvqUniform, 1, EbpUndefined));
    member->setFieldName(TString(field));
    members->push_back({member, 0});
  }
  TType type = BuiltinType(EbtStruct, EvqUniform, 1, EbpHigh);
  type.setStruct(members);
  type.setTypeName(TString("gl_DepthRangeParameters"));
  // The structure's name goes in first, flagged as a user type; the uniform gl_DepthRange then
  // uses the same type.
  Declare(table, "gl_DepthRangeParameters", type, 0, true);
  Declare(table, "gl_DepthRange", type);
}

void IdentifyBuiltIns(EShLanguage stage, TSymbolTable& table, TPrecision precision) {
  DeclareRows(kEs100Builtins, stage, table, precision);
}

void IdentifyBuiltInsHalti(EShLanguage stage, TSymbolTable& table, TPrecision precision) {
  DeclareRows(kEs300Builtins, stage, table, precision);
}

// The three precisions go to different groups: varying to gl_PointCoord, uniform to the limit
// constants, and built-in to the rows marked kCallerPrecision.
void DeclareBuiltIns(TSymbolTable& table, EShLanguage stage, const TCompilerOptions& options) {
  const TPrecision varyingPrecision = static_cast<TPrecision>(options.varyingPrecision);
  const TPrecision uniformPrecision = static_cast<TPrecision>(options.uniformPrecision);
  const TPrecision builtinPrecision = static_cast<TPrecision>(options.builtinPrecision);
  const bool es300 = table.getIsEs300() != 0;
  // Functions kept from before are shared when there are some for this stage; only otherwise are
  // they declared anew.
  if (!ShareKeptStageFunctions(table, stage)) DeclareStageFunctions(table, stage);
  // Has to run before the ES 3.00 rows, whose own gl_PointCoord would otherwise be the first
  // declared and win with another qualifier and precision.
  if (stage == EShLangFragment) InitFragmentVarying(table, varyingPrecision);
  if (stage == EShLangVertex || stage == EShLangFragment) InitStandardUniforms(table, uniformPrecision);
  if (es300) {
    IdentifyBuiltInsHalti(stage, table, builtinPrecision);
  } else {
    IdentifyBuiltIns(stage, table, builtinPrecision);
  }
}
