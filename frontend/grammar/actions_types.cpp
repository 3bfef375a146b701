// The actions of the rules that name a type, in both grammars: the type
// keywords with their precisions, stage gates and extension checks, the YUV
// external-sampler form, the precision qualifiers, structure specifiers with
// their member declarations, and the use of a structure's type name.
//
// Each action fills the public type of its cell; a structure specifier also
// builds the structure's type, declares its name as a user type and checks
// the member names. An action that reports an error still leaves a
// well-formed value, so the parse goes on.
#include <cstring>

#include "frontend/grammar/action_support.h"

namespace grammar_actions {

void ClearPublicType(TPublicType& type) {
  const unsigned reserved0 = type.reserved0;
  const unsigned reserved1 = type.reserved1;
  std::memset(&type, 0, sizeof type);
  type.reserved0 = reserved0 & 0x3f;
  type.reserved1 = reserved1 & 1;
  type.location = -1;
  type.size = 1;
  type.columnSize = 1;
}

void QualifierReset(TPublicType& type, TQualifier qualifier, int line) {
  ClearPublicType(type);
  type.type = EbtVoid;
  type.qualifier = static_cast<unsigned>(qualifier);
  type.line = static_cast<unsigned>(line) & 0xffff;
  type.precision = EbpHigh;
}

void ClearNode(YYSTYPE& cell) { cell.interm.node = nullptr; }

const TString& NoName() {
  static const TString empty;
  return empty;
}

const TString& NameOf(const YYSTYPE& token) {
  return token.lex.value.string != nullptr ? *token.lex.value.string : NoName();
}

}  // namespace grammar_actions

using namespace grammar_actions;

namespace {

enum TFamily : uint8_t { EFamilyNone, EFamilyFloat, EFamilyInt };
enum TTypeGate : uint8_t { ETypeGateNone, ETypeGateVertexFragment, ETypeGateFragment };

// One row of the type-keyword table.
struct TKeywordEntry {
  const char* text;
  TBasicType type;
  uint8_t size;
  uint8_t columnSize;
  bool matrix;
  TFamily family;
  bool sampler;
  TTypeGate gate;
  uint32_t extensionMask;  // 0: no extension check
};

constexpr TKeywordEntry Plain(const char* text, TBasicType type, int size, TFamily family) {
  return {text, type, static_cast<uint8_t>(size), 1, false, family, false, ETypeGateNone, 0};
}
constexpr TKeywordEntry Matrix(const char* text, int columns, int rows) {
  return {text,
          EbtFloat,
          static_cast<uint8_t>(columns),
          static_cast<uint8_t>(rows),
          true,
          EFamilyFloat,
          false,
          ETypeGateVertexFragment,
          0};
}
constexpr TKeywordEntry Sampler(const char* text, TBasicType type, TFamily family,
                                TTypeGate gate = ETypeGateVertexFragment, uint32_t mask = 0) {
  return {text, type, 1, 1, false, family, true, gate, mask};
}

// Indexed by TTypeKeyword.
constexpr TKeywordEntry kKeywords[] = {
    Plain("void", EbtVoid, 1, EFamilyNone),
    Plain("float", EbtFloat, 1, EFamilyFloat),
    Plain("int", EbtInt, 1, EFamilyInt),
    Plain("uint", EbtUInt, 1, EFamilyInt),
    Plain("bool", EbtBool, 1, EFamilyInt),
    Plain("vec2", EbtFloat, 2, EFamilyFloat),
    Plain("vec3", EbtFloat, 3, EFamilyFloat),
    Plain("vec4", EbtFloat, 4, EFamilyFloat),
    Plain("bvec2", EbtBool, 2, EFamilyInt),
    Plain("bvec3", EbtBool, 3, EFamilyInt),
    Plain("bvec4", EbtBool, 4, EFamilyInt),
    Plain("ivec2", EbtInt, 2, EFamilyInt),
    Plain("ivec3", EbtInt, 3, EFamilyInt),
    Plain("ivec4", EbtInt, 4, EFamilyInt),
    Plain("uvec2", EbtUInt, 2, EFamilyInt),
    Plain("uvec3", EbtUInt, 3, EFamilyInt),
    Plain("uvec4", EbtUInt, 4, EFamilyInt),
    Matrix("mat2", 2, 2),
    Matrix("mat3", 3, 3),
    Matrix("mat4", 4, 4),
    Matrix("mat2x2", 2, 2),
    Matrix("mat2x3", 2, 3),
    Matrix("mat2x4", 2, 4),
    Matrix("mat3x2", 3, 2),
    Matrix("mat3x3", 3, 3),
    Matrix("mat3x4", 3, 4),
    Matrix("mat4x2", 4, 2),
    Matrix("mat4x3", 4, 3),
    Matrix("mat4x4", 4, 4),
    Sampler("sampler2D", EbtSampler2D, EFamilyFloat),
    Sampler("sampler3D", EbtSampler3D, EFamilyFloat),
    Sampler("samplerCube", EbtSamplerCube, EFamilyFloat),
    Sampler("sampler2DShadow", EbtSampler2DShadow, EFamilyFloat),
    Sampler("samplerCubeShadow", EbtSamplerCubeShadow, EFamilyFloat),
    Sampler("sampler2DArray", EbtSampler2DArray, EFamilyFloat),
    Sampler("sampler2DArrayShadow", EbtSampler2DArrayShadow, EFamilyFloat),
    Sampler("isampler2D", EbtISampler2D, EFamilyInt),
    Sampler("isampler3D", EbtISampler3D, EFamilyInt),
    Sampler("isamplerCube", EbtISamplerCube, EFamilyInt),
    Sampler("isampler2DArray", EbtISampler2DArray, EFamilyInt),
    Sampler("usampler2D", EbtUSampler2D, EFamilyInt),
    Sampler("usampler3D", EbtUSampler3D, EFamilyInt),
    Sampler("usamplerCube", EbtUSamplerCube, EFamilyInt),
    Sampler("usampler2DArray", EbtUSampler2DArray, EFamilyInt),
    Sampler("samplerExternalOES", EbtSamplerExternalOES, EFamilyFloat, ETypeGateVertexFragment, kExternalImageMask),
    Sampler("sampler2D_601_Y2R", EbtSampler2D601Y2R, EFamilyFloat, ETypeGateFragment, kYuvTargetMask),
    Sampler("sampler2D_709_Y2R", EbtSampler2D709Y2R, EFamilyFloat, ETypeGateFragment, kYuvTargetMask),
    Sampler("sampler2D_601_R2Y", EbtSampler2D601R2Y, EFamilyFloat, ETypeGateFragment, kYuvTargetMask),
    Sampler("sampler2D_709_R2Y", EbtSampler2D709R2Y, EFamilyFloat, ETypeGateFragment, kYuvTargetMask),
    Sampler("sampler2D_Y2Y", EbtSampler2DY2Y, EFamilyFloat, ETypeGateFragment, kYuvTargetMask),
};
static_assert(sizeof kKeywords / sizeof kKeywords[0] == EKwSampler2DY2Y + 1, "one row per type keyword");

// The layouts of the YUV external-sampler form, in the order they are tried.
struct TYuvLayout {
  const char* name;
  TBasicType type;
};
constexpr TYuvLayout kYuvLayouts[] = {
    {"YUYV", EbtSamplerExternalYUYV}, {"UYVY", EbtSamplerExternalUYVY},       {"NV21", EbtSamplerExternalNV21},
    {"NV12Tiled", EbtSamplerExternalNV12Tiled}, {"YV12", EbtSamplerExternalYV12}, {"NV12", EbtSamplerExternalNV12},
};

// How a type's precision and default precision are chosen.
enum TPrecisionRule : uint8_t {
  EPrecisionVoid,     // precision high, no default precision
  EPrecisionPlain,    // a scalar, vector or matrix of its side
  EPrecisionSampler,  // a sampler of its side
  EPrecisionTypeName  // a structure's type name (float side)
};

TPrecisionRule RuleOf(const TKeywordEntry& e) {
  if (e.family == EFamilyNone) return EPrecisionVoid;
  return e.sampler ? EPrecisionSampler : EPrecisionPlain;
}

void StageGate(TParseContext& context, TTypeGate gate, int line, const char* token) {
  if (gate == ETypeGateVertexFragment) VertexFragmentOnly(context, line, token);
  if (gate == ETypeGateFragment && context.language != EShLangFragment) {
    context.error(line, " supported in fragment shaders only ", token, "%s", "");
    context.recover();
  }
}

// The basic type reset shared by the keywords, the YUV form and TYPE_NAME: a
// non-array type of the shape, of the scope's qualifier, at line, with its
// precisions.
void ResetType(TGrammar grammar, TParseContext& context, TPublicType& type, const TKeywordEntry& shape,
               TPrecisionRule rule, int line) {
  ClearPublicType(type);
  type.type = static_cast<unsigned>(shape.type);
  type.qualifier = AtGlobalScope(context) ? EvqGlobal : EvqTemporary;
  type.line = static_cast<unsigned>(line) & 0xffff;
  type.size = shape.size;
  type.columnSize = shape.columnSize;
  type.matrix = shape.matrix ? 1 : 0;
  type.precision = EbpHigh;
  // void keeps high precision and gets no default precision (left none).
  if (rule == EPrecisionVoid) return;

  const bool intSide = shape.family == EFamilyInt;
  const TPrecision computed = intSide ? context.getIntPrecision() : context.getFloatPrecision();
  type.precision = rule == EPrecisionSampler && context.options.samplerHighPrecision != 0 ? EbpHigh : computed;

  if (grammar == EGrammarEs100) {
    type.defaultPrecision = intSide ? context.getDefIntPrecision() : context.getDefFloatPrecision();
  } else if (rule == EPrecisionSampler || rule == EPrecisionTypeName) {
    type.defaultPrecision = computed;
  } else if (shape.type == EbtInt && shape.size == 1) {
    type.defaultPrecision = context.getDefIntPrecision();  // "int" alone
  } else {
    type.defaultPrecision = EbpHigh;
  }
}

}  // namespace

void ActTypeKeyword(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs, TTypeKeyword keyword) {
  const TKeywordEntry& e = kKeywords[keyword];
  const int line = rhs[0].line;
  StageGate(context, e.gate, line, e.text);
  ResetType(grammar, context, result.interm.type, e, RuleOf(e), line);
  ClearNode(result);
  if (e.extensionMask != 0 && context.extensionSupportCheck(line, e.extensionMask, e.text)) context.recover();
}

// IDENTIFIER "samplerExternalOES", the identifier naming the memory layout.
void ActYuvExternalSampler(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const TString& layout = NameOf(rhs[0]);
  const int layoutLine = rhs[0].line;
  const int line = rhs[1].line;
  VertexFragmentOnly(context, line, "samplerExternalOES");
  // Both extension checks run whatever the stage gate found.
  if (context.extensionSupportCheck(layoutLine, kYuvLayoutMask, layout.c_str())) context.recover();
  if (context.extensionSupportCheck(line, kExternalImageMask, "samplerExternalOES")) context.recover();

  TBasicType basic = EbtVoid;
  for (const TYuvLayout& l : kYuvLayouts) {
    if (layout == l.name) {
      basic = l.type;
      break;
    }
  }
  if (basic == EbtVoid) {
    context.error(layoutLine,
                  " is not a valid layout specifier. Should be one of: YUYV, UYVY, YV12, NV21, NV12 or NV12Tiled.",
                  layout.c_str(), "%s", "");
    context.recover();
  }
  ResetType(grammar, context, result.interm.type, Sampler("samplerExternalOES", basic, EFamilyFloat),
            EPrecisionSampler, line);
  ClearNode(result);
}

void ActStructType(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  TPublicType type = rhs[0].interm.type;
  VertexFragmentOnly(context, static_cast<int>(type.line), "struct");
  type.qualifier = AtGlobalScope(context) ? EvqGlobal : EvqTemporary;
  result.interm.type = type;
}

void ActTypeName(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  constexpr TKeywordEntry kStructure = Plain("", EbtStruct, 1, EFamilyFloat);
  ResetType(grammar, context, result.interm.type, kStructure, EPrecisionTypeName, rhs[0].line);
  // The scanner gives TYPE_NAME only for a user-type variable; anything else
  // would leave a structure without members.
  TSymbol* symbol = rhs[0].lex.symbol;
  if (symbol != nullptr && symbol->isVariable())
    result.interm.type.structType = &static_cast<TVariable*>(symbol)->getType();
  ClearNode(result);
}

void ActPrecisionQualifier(TGrammar grammar, TParseContext&, YYSTYPE& result, YYSTYPE*, TPrecision precision) {
  // "lowp" is medium in ES 1.00.
  if (grammar == EGrammarEs100 && precision == EbpLow) precision = EbpMedium;
  result.interm.precision = precision;
  ClearNode(result);
}

// --- Structures ------------------------------------------------------------------

namespace {

void EnterStructure(TParseContext& context, int line, const char* name) {
  if (context.structNestingLevel++ >= 1) {
    context.error(line, "nested structure definition not allowed", name, "%s", "");
    context.recover();
  }
}

// The structure's type over members, named name (empty for an anonymous
// structure), and the public type of the specifier.
TType* StructureType(TGrammar grammar, TParseContext& context, TPublicType& result, TTypeList* members,
                     const TString& name, int structLine) {
  TType* type = new TType(EbtStruct, EvqTemporary, 1, false, false, EbpUndefined, 1);
  type->setStruct(members);
  type->setTypeName(name);
  type->setPrecision(context.getFloatPrecision());
  type->setDefPrecision(EbpHigh);

  ClearPublicType(result);
  result.type = EbtStruct;
  result.qualifier = EvqTemporary;
  result.line = static_cast<unsigned>(structLine) & 0xffff;
  result.precision = context.getFloatPrecision();
  result.defaultPrecision = grammar == EGrammarEs100 ? context.getDefFloatPrecision() : context.getFloatPrecision();
  result.structType = type;
  context.lastDefinedStructure = type;
  return type;
}

}  // namespace

void ActStructEnter(TGrammar, TParseContext& context, YYSTYPE&, YYSTYPE* rhs) {
  EnterStructure(context, rhs[0].line, NameOf(rhs[1]).c_str());
}

void ActAnonymousStructEnter(TGrammar, TParseContext& context, YYSTYPE&, YYSTYPE* rhs) {
  EnterStructure(context, rhs[0].line, "");
}

void ActStructLeave(TGrammar, TParseContext& context, YYSTYPE&, YYSTYPE*) { --context.structNestingLevel; }

// "struct" IDENTIFIER "{" (enter) struct_declaration_list (leave) "}"
void ActNamedStruct(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const TString& name = NameOf(rhs[1]);
  TType* type = StructureType(grammar, context, result.interm.type, rhs[4].interm.typeList, name, rhs[0].line);
  TVariable* variable = new TVariable(&name, *type, true);
  if (!context.symbolTable.insert(*variable)) {
    context.error(rhs[1].line, "redefinition", name.c_str(), "%s", "struct");
    context.recover();
  }
  ClearNode(result);
}

// "struct" "{" (enter) struct_declaration_list (leave) "}"
void ActAnonymousStruct(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  StructureType(grammar, context, result.interm.type, rhs[3].interm.typeList, NoName(), rhs[0].line);
  ClearNode(result);
}

void ActAppendStructDeclaration(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  TTypeList* list = rhs[0].interm.typeList;
  const TTypeList* added = rhs[1].interm.typeList;
  result.interm.typeList = list;
  if (list == nullptr || added == nullptr) return;

  // How often each field name already occurs in the list, kept per list so
  // that a long structure is not walked again for every declaration.
  TFieldNameCounts*& counts = context.structFieldNames[list];
  if (counts == nullptr) {
    counts = new TFieldNameCounts;
    for (const TTypeLine& m : *list) {
      if (m.type != nullptr && m.type->getFieldName() != nullptr) ++(*counts)[*m.type->getFieldName()];
    }
  }
  for (const TTypeLine& m : *added) {
    const TString* field = m.type != nullptr ? m.type->getFieldName() : nullptr;
    if (field != nullptr) {
      int& seen = (*counts)[*field];
      // One report per earlier member of the same name.
      for (int i = 0; i < seen; ++i) {
        context.error(m.line, "duplicate field name in structure:", "struct", "%s", field->c_str());
        context.recover();
      }
      ++seen;
    }
    list->push_back(m);
  }
}

namespace {

// Gives each declarator of members the type specifier's shape. layouts is the
// specifier itself, or the type qualifier written before it; precisions says
// whether the members take the specifier's precisions.
void GiveMembersType(TGrammar grammar, TParseContext& context, const TPublicType& specifier,
                     const TPublicType& layouts, bool precisions, TTypeList* members) {
  if (members == nullptr) return;
  if (specifier.type == EbtVoid && !members->empty()) {
    const TString* first = (*members)[0].type != nullptr ? (*members)[0].type->getFieldName() : nullptr;
    context.error(static_cast<int>(specifier.line), "illegal use of type 'void'", first != nullptr ? first->c_str() : "",
                  "%s", "");
    context.recover();
  }
  for (TTypeLine& m : *members) {
    TType* type = m.type;
    if (type == nullptr) continue;
    type->setType(static_cast<TBasicType>(specifier.type), static_cast<int>(specifier.size), specifier.matrix != 0,
                  specifier.structType, static_cast<int>(specifier.columnSize));
    if (grammar == EGrammarEs300) {
      type->setLayoutQualifier(static_cast<TLayout>(layouts.layout));
      type->setBlockLayoutQualifier(static_cast<TBlockLayout>(layouts.blockLayout));
      type->setMatrixLayoutQualifier(static_cast<TMatrixLayout>(layouts.matrixLayout));
    }
    if (type->isArray() && specifier.array && context.arrayTypeErrorCheck(static_cast<int>(specifier.line), specifier))
      context.recover();
    if (precisions) {
      type->setDefPrecision(static_cast<TPrecision>(specifier.defaultPrecision));
      type->setPrecision(static_cast<TPrecision>(specifier.precision));
    }
    if (specifier.array) {
      type->setArray(true);
      type->setArraySize(specifier.arraySize);
    }
    if (specifier.structType != nullptr && specifier.structType->getTypeName() != nullptr)
      type->setTypeName(*specifier.structType->getTypeName());
  }
}

}  // namespace

namespace {

// A member declaration outside every structure definition belongs to a uniform
// block; its type may name a structure but not define one.
void CheckBlockMemberType(TParseContext& context, const TPublicType& specifier, int line) {
  if (context.structNestingLevel != 0 || specifier.structType == nullptr ||
      specifier.structType != context.lastDefinedStructure)
    return;
  const TString* name = specifier.structType->getTypeName();
  context.error(line, "structure definition not allowed inside a uniform block",
                name != nullptr ? name->c_str() : "", "%s", "");
  context.recover();
}

}  // namespace

// type_specifier struct_declarator_list ";"
void ActStructDeclaration(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const TPublicType specifier = rhs[0].interm.type;
  TTypeList* members = rhs[1].interm.typeList;
  CheckBlockMemberType(context, specifier, rhs[0].line);
  GiveMembersType(grammar, context, specifier, specifier, true, members);
  result.interm.typeList = members;
}

// type_qualifier type_specifier struct_declarator_list ";": the members keep
// the precisions their declarators gave them. In a uniform block's member list
// (no structure definition open) they also take the storage qualifier, which
// the block rules check; const is left out there, since a layout qualifier
// written alone reads as const and is no storage qualifier.
void ActQualifiedStructDeclaration(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const TPublicType qualifier = rhs[0].interm.type;
  const TPublicType specifier = rhs[1].interm.type;
  TTypeList* members = rhs[2].interm.typeList;
  CheckBlockMemberType(context, specifier, rhs[1].line);
  GiveMembersType(grammar, context, specifier, qualifier, false, members);
  if (members != nullptr && context.structNestingLevel == 0 && qualifier.qualifier != EvqConst) {
    for (TTypeLine& m : *members) {
      if (m.type != nullptr) m.type->changeQualifier(static_cast<TQualifier>(qualifier.qualifier));
    }
  }
  result.interm.typeList = members;
}

void ActFirstStructDeclarator(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE* rhs) {
  TTypeList* list = new TTypeList;
  list->push_back(rhs[0].interm.typeLine);
  result.interm.typeList = list;
}

void ActNextStructDeclarator(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE* rhs) {
  TTypeList* list = rhs[0].interm.typeList;
  if (list != nullptr) list->push_back(rhs[2].interm.typeLine);
  result.interm.typeList = list;
}

namespace {

// A member named by the identifier cell, of no type yet: the member
// declaration rule gives it its type.
TType* NewMember(TGrammar grammar, TParseContext& context, YYSTYPE& result, const YYSTYPE& identifier) {
  TType* type = new TType(EbtVoid, EvqTemporary, 1, false, false, EbpUndefined, 1);
  type->setPrecision(context.getFloatPrecision());
  type->setDefPrecision(grammar == EGrammarEs100 ? context.getDefFloatPrecision() : context.getFloatPrecision());
  type->setFieldName(NameOf(identifier));
  result.interm.typeLine = {type, identifier.line};
  ClearNode(result);
  return type;
}

}  // namespace

void ActStructDeclarator(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  NewMember(grammar, context, result, rhs[0]);
}

// IDENTIFIER "[" "]": a member needs its size; it stays a plain member.
void ActUnsizedStructDeclarator(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  NewMember(grammar, context, result, rhs[0]);
  context.error(rhs[1].line, "Non-zero positive array size needs to be specified", NameOf(rhs[0]).c_str(), "%s",
                "");
  context.recover();
}

// IDENTIFIER "[" constant_expression "]"
void ActStructArrayDeclarator(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  TType* type = NewMember(grammar, context, result, rhs[0]);
  type->setArray(true);
  type->setArraySize(TypeArraySize(context, rhs[1].line, rhs[2].interm.typed));
}
