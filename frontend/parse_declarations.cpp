// Field selections (swizzles and matrix fields) and the checks the grammar
// applies to declarations, including the declaration of plain and array
// variables.
#include "frontend/parse_context.h"

#include "platform/pvx.h"

namespace {

// Offset and set of a swizzle letter; set -1 for letters of no set.
struct SwizzleLetter {
  // Position in the set, 0 to 3, which is what ends up in the parsed fields; -1 goes together with
  // set -1.
  int offset;
  int set;
};

// The three sets are xyzw (0), rgba (1) and stpq (2). The letter's place in its set is its offset,
// so 'b' gives {2, 1} and 't' gives {1, 2}.
constexpr SwizzleLetter Letter(char c) {
  switch (c) {
    case 'x': return {0, 0};
    case 'y': return {1, 0};
    case 'z': return {2, 0};
    case 'w': return {3, 0};
    case 'r': return {0, 1};
    case 'g': return {1, 1};
    case 'b': return {2, 1};
    case 'a': return {3, 1};
    case 's': return {0, 2};
    case 't': return {1, 2};
    case 'p': return {2, 2};
    case 'q': return {3, 2};
    default: return {-1, -1};
  }
}

// Accepts 0 to 3 whatever the matrix size. A '3' on a 3x3 matrix therefore passes here and is
// reported later as out of range, not as an illegal selection.
bool IsMatrixDigit(char c) { return c >= '0' && c <= '3'; }

}  // namespace

// Fills fields in three passes, which fixes the report a bad selection gets: mixed sets first,
// then unknown letters, then offsets the vector doesn't have. The caller may use fields only when
// the result is true.
bool TParseContext::parseVectorFields(const TString& compString, int vecSize, TVectorFields& fields, int line) {
  const char* text = compString.c_str();
  fields.num = static_cast<int>(compString.size());
  // Must come before the passes: it keeps the index into fields.offsets at 3 or below.
  if (fields.num > 4) {
    report(line, "illegal vector field selection", text);
    return false;
  }

  // -1 until the first letter that belongs to a set has been seen.
  int previousSet = -1;
  for (int i = 0; i < fields.num; ++i) {
    const int set = Letter(compString[i]).set;
    // Unknown letters are left to the next pass. "xkr" is reported for mixing sets 0 and 1, while
    // "xk" gets through this loop and is reported as an illegal selection.
    if (set < 0) continue;
    if (previousSet >= 0 && set != previousSet) {
      report(line, "illegal - vector component fields not from the same set", text);
      return false;
    }
    previousSet = set;
  }

  for (int i = 0; i < fields.num; ++i) {
    const SwizzleLetter l = Letter(compString[i]);
    if (l.set < 0) {
      report(line, "illegal vector field selection", text);
      return false;
    }
    fields.offsets[i] = l.offset;
  }

  for (int i = 0; i < fields.num; ++i) {
    // Offsets count from 0, so with vecSize 2 the selection "xy" passes and "xz" fails on offset
    // 2.
    if (fields.offsets[i] >= vecSize) {
      report(line, "vector field selection out of range", text);
      return false;
    }
  }
  return true;
}

// Reads the row from the first character and the column from the second, with '_' standing for the
// whole line: "12" is row 1, column 2; "2_" is all of row 2; "_1" is all of column 1. "__" matches
// no form and is illegal.
bool TParseContext::parseMatrixFields(const TString& compString, int matSize, TMatrixFields& fields, int line) {
  const char* text = compString.c_str();
  // Reset before the length check so that a refused selection carries nothing over from an earlier
  // one. An index the selection doesn't name stays -1.
  fields.wholeRow = false;
  fields.wholeCol = false;
  fields.row = -1;
  fields.col = -1;
  if (compString.size() != 2) {
    report(line, "illegal length of matrix field selection", text);
    return false;
  }
  const char first = compString[0];
  const char second = compString[1];
  bool inRange;
  if (IsMatrixDigit(first) && second == '_') {
    fields.wholeRow = true;
    fields.row = first - '0';
    inRange = matSize >= 0 && fields.row < matSize;
  } else if (first == '_' && IsMatrixDigit(second)) {
    fields.wholeCol = true;
    fields.col = second - '0';
    inRange = matSize >= 0 && fields.col < matSize;
  } else if (IsMatrixDigit(first) && IsMatrixDigit(second)) {
    fields.row = first - '0';
    fields.col = second - '0';
    inRange = fields.row < matSize && fields.col < matSize;
  } else {
    report(line, "illegal matrix field selection", text);
    return false;
  }
  if (!inRange) {
    report(line, "matrix field selection out of range", text);
    return false;
  }
  return true;
}

// As with the other checks here, true means an error was reported. alwaysCheck lifts the exemption
// for the built-in level.
bool TParseContext::reservedErrorCheck(int line, const TString& identifier, bool alwaysCheck) {
  // Only names entered while the table holds nothing but the built-in level
  // are exempt. Every name a shader declares, at global scope as in a
  // function, a parameter list or a block, is checked: "gl_" names belong to
  // the built-ins wherever a shader would declare them.
  if (!alwaysCheck && symbolTable.getLevelCount() <= 1) return false;
  // An identifier shorter than three characters simply compares unequal. This test precedes the
  // one for "__", so allowDoubleUnderscore doesn't let a name such as "gl__x" through.
  if (identifier.compare(0, 3, "gl_") == 0) {
    report(line, "reserved built-in name", identifier.c_str());
    return true;
  }
  if (identifier.find("__") != TString::npos) {
    if (allowDoubleUnderscore) return false;
    report(line, "reserved built-in name", identifier.c_str());
    return true;
  }
  return false;
}

bool TParseContext::globalErrorCheck(int line, bool global, const char* token) {
  if (global) return false;
  report(line, "only allowed at global scope", token);
  return true;
}

bool TParseContext::voidErrorCheck(int line, const TString& identifier, const TPublicType& type) {
  if (type.type != EbtVoid) return false;
  report(line, "illegal use of type 'void'", identifier.c_str());
  return true;
}

// Accepts a single bool and nothing wider: a bool vector fails on size, and a bool array or matrix
// on its flag.
bool TParseContext::boolErrorCheck(int line, const TPublicType& type) {
  if (type.type == EbtBool && type.size <= 1 && !type.array && !type.matrix) return false;
  report(line, "boolean expression expected", "");
  return true;
}

// Descends through nested structures and blocks, stopping at the first sampler found at any depth.
bool TParseContext::containsSampler(const TType& type) {
  if (IsSampler(type.getBasicType())) return true;
  if (type.getBasicType() != EbtStruct && type.getBasicType() != EbtUniformBuffer) return false;
  // Either list may be null for a given type, so both are tried and a null one is skipped.
  for (const TTypeList* list : {type.getStruct(), type.getBlockMembers()}) {
    if (list == nullptr) continue;
    for (const TTypeLine& member : *list) {
      if (member.type != nullptr && containsSampler(*member.type)) return true;
    }
  }
  return false;
}

// The caller supplies the reason text. A sampler is recognised by its basic type alone; a
// structure is first turned into a TType, because containsSampler walks the member list from
// there.
bool TParseContext::samplerErrorCheck(int line, const TPublicType& type, const char* reason) {
  if (IsSampler(static_cast<int>(type.type))) {
    report(line, reason, getBasicString(static_cast<int>(type.type)));
    return true;
  }
  if (type.type == EbtStruct && containsSampler(TType(type))) {
    error(line, reason, getBasicString(EbtStruct), "%s", "(structure contains a sampler)");
    return true;
  }
  return false;
}

// Applies two rules in turn: structures and blocks can't be attributes or fragment outputs (nor
// varyings if rejectVaryings is set), and samplers, bare or inside a structure, need the uniform
// qualifier.
bool TParseContext::structQualifierErrorCheck(int line, const TPublicType& type, bool rejectVaryings) {
  const unsigned q = type.qualifier;
  if (type.type == EbtStruct || type.type == EbtUniformBuffer) {
    if (q == EvqAttribute || q == EvqFragOut || (rejectVaryings && (q == EvqVaryingIn || q == EvqVaryingOut))) {
      report(line, "cannot be used with a structure", getQualifierString(static_cast<int>(q)));
      return true;
    }
  }
  // Uniform is the one qualifier that permits samplers, so the search through the members is
  // skipped.
  if (q == EvqUniform) return false;
  return samplerErrorCheck(line, type, "samplers must be uniform");
}

bool TParseContext::parameterSamplerErrorCheck(int line, TQualifier qualifier, const TType& type) {
  if ((qualifier == EvqOut || qualifier == EvqInOut) && IsSampler(type.getBasicType())) {
    report(line, "samplers cannot be output parameters", getBasicString(type.getBasicType()));
    return true;
  }
  return false;
}

bool TParseContext::arraySizeErrorCheck(int line, TIntermTyped* expr, int& size) {
  // Gives the caller a usable size on the exits taken before the constant's value is read.
  size = 1;
  // A null expr takes the same path as an expression that isn't constant.
  TIntermConstantUnion* constant = expr != nullptr ? expr->getAsConstantUnion() : nullptr;
  if (constant == nullptr) {
    report(line, "array size must be a constant expression", "");
    return true;
  }
  const TBasicType b = constant->getBasicType();
  if (b != EbtInt && b != EbtUInt) {
    report(line, "array size must be an integer expression", "");
    return true;
  }
  const constUnion* cells = constant->getUnionArrayPointer();
  if (cells == nullptr) {
    report(line, "array size must be a constant expression", "");
    return true;
  }
  // A uint above the int range reads as negative here, as the value of an int
  // cell would.
  size = cells[0].getIConst();
  // Catches large unsigned sizes too: 4294967295u reads as -1.
  if (size <= 0) {
    report(line, "array size must be a positive integer", "");
    return true;
  }
  // The limit itself is still accepted. Beyond it size goes back to 1, so the oversized value
  // isn't handed to the caller.
  if (size > kLargestArraySize) {
    size = 1;
    report(line, "array size too large", "");
    return true;
  }
  return false;
}

bool TParseContext::arrayQualifierErrorCheck(int line, const TPublicType& type) {
  if (type.qualifier == EvqAttribute) {
    report(line, "cannot declare arrays of this qualifier", TType(type).getCompleteString().c_str());
    return true;
  }
  // Const arrays pass through the extension gate, which lets them through.
  if (type.qualifier == EvqConst) return extensionErrorCheck(line, "GL_UKT_array_objects");
  return false;
}

// The type itself is already an array here, as in float[2] a[3], and the declarator would add a
// second dimension.
bool TParseContext::arrayTypeErrorCheck(int line, const TPublicType& type) {
  if (!type.array) return false;
  report(line, "cannot declare arrays of arrays", TType(type).getCompleteString().c_str());
  return true;
}

// Either gives a size to an array already declared in this scope or creates and inserts a new
// variable. On success variable points to the symbol that is in the table.
bool TParseContext::arrayErrorCheck(int line, const TString& identifier, const TPublicType& type,
                                    TVariable*& variable) {
  const char* name = identifier.c_str();
  const int size = type.arraySize;
  bool sameScope = false;
  TSymbol* symbol = symbolTable.find(identifier, nullptr, &sameScope);
  // A symbol from an outer scope doesn't count: the new declaration hides it and takes the other
  // branch.
  if (symbol != nullptr && sameScope) {
    if (!symbol->isVariable()) {
      report(line, "variable expected", name);
      return true;
    }
    variable = static_cast<TVariable*>(symbol);
    TType& declared = variable->getType();
    if (!declared.isArray()) {
      report(line, "redeclaring non-array as array", name);
      return true;
    }
    // Only an array still without a size (0) can be completed by a redeclaration.
    if (declared.getArraySize() >= 1) {
      report(line, "redeclaration of array with size", name);
      return true;
    }
    const TType redeclared(type);
    if (redeclared.getBasicType() != declared.getBasicType() ||
        redeclared.getNominalSize() != declared.getNominalSize() || redeclared.isMatrix() != declared.isMatrix() ||
        redeclared.getColumnSize() != declared.getColumnSize() || redeclared.getStruct() != declared.getStruct()) {
      report(line, "redeclaration of array with a different type", name);
      return true;
    }
    // Visits the types that arraySetMaxSize linked to this variable, so that earlier uses also
    // receive the size. If a use has recorded a maximum of 4, a size of 4 is accepted and 3 is
    // refused.
    for (TType* use = variable->getArrayUses(); use != nullptr; use = use->getArraySizeLink()) {
      if (use->getMaxArraySize() > size) {
        report(line, "higher index value already used for the array", name);
        return true;
      }
      use->setArray(true);
      use->setArraySize(size);
    }
    // A redeclaration that again gives no size leaves the array open for a later one.
    if (size != 0) {
      declared.setArray(true);
      declared.setArraySize(size);
    }
  } else {
    if (reservedErrorCheck(line, identifier, false)) return true;
    // The name is copied into the pool, so the symbol doesn't depend on the lifetime of
    // identifier.
    variable = new TVariable(NewPoolTString(name), TType(type));
    if (size < 1) {
      report(line, "Non-zero positive array size needs to be specified", name);
      return true;
    }
    variable->getType().setArray(true);
    variable->getType().setArraySize(size);
    if (!symbolTable.insert(*variable)) {
      delete variable;
      // Keeps the caller from receiving a pointer to the deleted variable.
      variable = nullptr;
      report(line, "INTERNAL ERROR inserting new symbol", name);
      return true;
    }
  }
  // Tested last, so the name is already in the table when the error is reported.
  if (type.type == EbtVoid) {
    report(line, "illegal use of type 'void'", name);
    return true;
  }
  return false;
}

// Records one use of an array for arrayErrorCheck to consult when the array is given its size. The
// given size replaces the stored maximum without a comparison, so the caller must set updateFlag
// only when it should count.
bool TParseContext::arraySetMaxSize(TIntermSymbol* node, TType* type, int size, bool updateFlag, int line) {
  TSymbol* symbol = symbolTable.find(node->getSymbol());
  if (symbol == nullptr || !symbol->isVariable()) {
    report(line, " undeclared identifier", node->getSymbol().c_str());
    return true;
  }
  TVariable* variable = static_cast<TVariable*>(symbol);
  // A type already at the head stays there: linking it again would close the
  // chain into a loop.
  if (type != nullptr && variable->getArrayUses() != type) {
    type->setArraySizeLink(variable->getArrayUses());
    variable->setArrayUses(type);
  }
  if (updateFlag) {
    variable->getType().setMaxArraySize(size);
    // At this point type is the head of the chain, so the walk reaches every linked use. After
    // uses recorded with 3 and then 7, all hold 7, and a redeclaration with size 5 is refused.
    for (TType* use = type; use != nullptr; use = use->getArraySizeLink()) use->setMaxArraySize(size);
  }
  return false;
}

bool TParseContext::nonInitConstErrorCheck(int line, const TString& identifier, TPublicType& type) {
  if (type.qualifier != EvqConst) return false;
  // The declaration can go on as an ordinary variable, and another check of the same type won't
  // report const again.
  type.qualifier = EvqTemporary;
  report(line, "variables with qualifier 'const' must be initialized", identifier.c_str());
  return true;
}

bool TParseContext::nonInitErrorCheck(int line, const TString& identifier, const TPublicType& type) {
  const char* name = identifier.c_str();
  reservedErrorCheck(line, identifier, false);  // reported; the declaration goes on
  TVariable* variable = new TVariable(NewPoolTString(name), TType(type));
  // Needed besides the reserved-name check, which doesn't stop the declaration and exempts names
  // entered at the built-in level.
  if (identifier == "gl_Position") {
    report(line, "cannot redefine ", name);
    delete variable;
    return true;
  }
  if (!symbolTable.insert(*variable)) {
    report(line, "redefinition", name);
    delete variable;
    return true;
  }
  // The symbol stays in the table despite the error, so it must not be deleted here as on the
  // exits above.
  if (type.type == EbtVoid) {
    report(line, "illegal use of type 'void'", name);
    return true;
  }
  return false;
}

// Combines the two qualifiers into the one stored in type, which is left untouched on an error.
// const is accepted only together with in.
bool TParseContext::paramErrorCheck(int line, TQualifier qualifier, TQualifier paramQualifier, TType* type) {
  if (qualifier != EvqTemporary && qualifier != EvqConst) {
    report(line, "qualifier not allowed on function parameter", getQualifierString(qualifier));
    return true;
  }
  if (qualifier == EvqConst && paramQualifier != EvqIn) {
    error(line, "qualifier not allowed with ", "const", "%s", getQualifierString(paramQualifier));
    return true;
  }
  // const in becomes EvqConstReadOnly; without const the parameter takes paramQualifier as it is.
  type->changeQualifier(qualifier == EvqConst ? EvqConstReadOnly : paramQualifier);
  return false;
}

// Works out the clash from which flags agree. flat with flat agrees on both and is a repetition;
// smooth with flat differs only in flat and is a contradiction; invariant with flat or smooth
// differs in invariant and is allowed.
bool TParseContext::varyingTypeQualifierErrorCheck(int line, const char* token, const TPublicType& first,
                                                   const TPublicType& second) {
  const bool sameInvariant = first.invariant == second.invariant;
  const bool sameFlat = first.flat == second.flat;
  if (sameInvariant && sameFlat) {
    error(line, "", token, "%s", "multiple same type qualifiers not allowed");
    return true;
  }
  if (sameInvariant) {
    error(line, "", token, "%s", "smooth and flat are mutually exclusive type qualifiers");
    return true;
  }
  return false;
}
