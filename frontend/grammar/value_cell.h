// The value cell that carries a token's value from a scanner to its parser and
// a rule's value between grammar actions. Both grammars use this one type; a
// parser keeps one cell beside every state of its value stack and moves the
// stack with memcpy when it grows, so the cell must stay trivially copyable.
#pragma once

#include <cstdint>
#include <type_traits>

#include "frontend/intermediate.h"
#include "frontend/operator.h"
#include "frontend/symbol_table.h"
#include "frontend/types.h"

struct YYSTYPE {
  // Location word of the token, or of a rule's first symbol (a rule's cell
  // starts as a copy of its first right-hand cell): string number in bits
  // 16-31, line in bits 0-15. Both views below share it.
  int line;
  union {
    // Written by the scanners; a scanner writes only the fields of the token it
    // returns.
    struct {
      union {
        TString* string;  // IDENTIFIER, TYPE_NAME, FIELD_SELECTION: a pool copy of the text
        int32_t i;        // INTCONSTANT
        uint32_t u;       // UINTCONSTANT
        float f;          // FLOATCONSTANT
        bool b;           // BOOLCONSTANT
        uint64_t bits;    // the whole 64-bit field
      } value;
      // IDENTIFIER and TYPE_NAME: what the symbol table holds for the name,
      // null when it is not declared.
      TSymbol* symbol;
    } lex;
    // Written by the grammar actions.
    struct {
      TOperator op;  // unary_operator, assignment_operator
      union {
        TIntermNode* node;
        TIntermTyped* typed;
        TIntermAggregate* aggregate;
        TIntermNodePair nodePair;  // if branches; a for loop's condition and step
      };
      union {
        TPublicType type;
        TQualifier qualifier;
        TPrecision precision;  // precision_qualifier
        TFunction* function;
        TParameter param;
        TTypeLine typeLine;
        TTypeList* typeList;
      };
    } interm;
  };
};

static_assert(std::is_trivially_copyable_v<YYSTYPE> && std::is_trivially_default_constructible_v<YYSTYPE>,
              "the parsers copy value cells with memcpy and keep them in plain arrays");
