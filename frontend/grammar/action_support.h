// Small pieces the expression and call actions share: the substitute constant
// nodes an action yields when it cannot build its own, the one-cell int
// constants of index and length nodes, the type text of messages, and the two
// stage gates of operators and constructors.
#pragma once

#include "frontend/grammar/grammar_actions.h"
#include "frontend/parse_context.h"

namespace grammar_actions {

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

}  // namespace grammar_actions
