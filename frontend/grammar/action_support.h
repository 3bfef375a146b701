// Small pieces the grammar actions share: the substitute constant nodes an
// action yields when it cannot build its own, the one-cell int constants of
// index and length nodes, the type text of messages, the two stage gates of
// operators, constructors and types, and the resets and readers of the cells
// of types and declarations.
#pragma once

#include "frontend/grammar/grammar_actions.h"
#include "frontend/parse_context.h"

namespace grammar_actions {

// The mask bits of the extensions the type and layout actions check.
inline constexpr uint32_t kExternalImageMask = ExtensionMask(4);  // GL_OES_EGL_image_external
inline constexpr uint32_t kYuvLayoutMask = ExtensionMask(5);      // TVX_EGL_image_external_layout_specifier
inline constexpr uint32_t kYuvTargetMask = ExtensionMask(8);      // GL_MEBA_YUV_target

// A constant node over one new cell holding value, typed as a const scalar of
// the cell's basic type, at line.
TIntermConstantUnion* ScalarConstant(TParseContext& context, const constUnion& value, int line);

// The float 0.0 that stands in for an expression that could not be built.
TIntermConstantUnion* ZeroConstant(TParseContext& context, int line);
// The bool false that stands in for a comparison that could not be built.
TIntermConstantUnion* FalseConstant(TParseContext& context, int line);
TIntermConstantUnion* IntConstant(TParseContext& context, int value, int line);

// The type text of messages, such as "4-component vector of float".
TString TypeText(const TIntermTyped* node);

// Operators and constructors that only the vertex and fragment languages have:
// reported for the pack and unpack languages; the action then goes on.
void VertexFragmentOnly(TParseContext& context, int line, const char* token);
// Operators that ES 1.00 keeps for the pack and unpack languages: reported in
// every other language; the action then goes on. ES 3.00 has no such gate.
void PackUnpackOnly(TGrammar grammar, TParseContext& context, int line, const char* token);

// --- Types and declarations ---------------------------------------------------

// Global scope: the symbol table holds only the built-in and the global level.
inline bool AtGlobalScope(const TParseContext& context) { return context.symbolTable.getLevelCount() < 3; }

// Every field of a public type cleared except the two reserved runs, which a
// reset keeps; size and column size 1, location -1.
void ClearPublicType(TPublicType& type);
// The value of a qualifier keyword: a void type of the qualifier at line, of
// precision high and no default precision.
void QualifierReset(TPublicType& type, TQualifier qualifier, int line);
// The location and the three layouts of a qualifier, given to a type.
inline void TakeLayouts(TPublicType& type, const TPublicType& qualifier) {
  type.location = qualifier.location;
  type.layout = qualifier.layout;
  type.blockLayout = qualifier.blockLayout;
  type.matrixLayout = qualifier.matrixLayout;
}

// A cell that holds a type, a function or a parameter holds no node.
void ClearNode(YYSTYPE& cell);

// The name of an IDENTIFIER cell (empty when the scanner gave none).
const TString& NameOf(const YYSTYPE& token);
const TString& NoName();

// The size an initializer gives an array declared without one: the
// initializer's array size, held to the sizes the 16-bit size field of a
// public type can take ("array size too large" at line, and size 1, above).
int InitializerArraySize(TParseContext& context, int line, const TIntermTyped* initializer);

// The size of an array type written with a size expression. A size the check
// refuses as not positive becomes 1, as every other refused size does, so that
// no type carries a size of 0 or below (which would read as unsized, or count
// negative components).
int TypeArraySize(TParseContext& context, int bracketLine, TIntermTyped* size);

// The array step of a type specifier or declarator with a size expression:
// "cannot declare arrays of arrays" when type is already an array (it is left
// as it is), else the checked size and the array flag.
void SizeArrayType(TParseContext& context, TPublicType& type, int bracketLine, TIntermTyped* size);

}  // namespace grammar_actions
