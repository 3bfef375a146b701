// Conditional compilation: #if, #ifdef, #ifndef, skipping of groups and the
// evaluator of #if expressions.
#include "frontend/parse_context.h"
#include "frontend/preprocessor/atom_table.h"
#include "frontend/preprocessor/cpp_struct.h"
#include "frontend/preprocessor/input_stream.h"

namespace {

// All #if arithmetic is 32-bit two's complement with wrap-around; nothing traps.
int Wrap(uint32_t v) { return static_cast<int>(v); }
int OpOr(int a, int b) { return a | b; }
int OpXor(int a, int b) { return a ^ b; }
int OpAnd(int a, int b) { return a & b; }
int OpEq(int a, int b) { return a == b ? 1 : 0; }
int OpNe(int a, int b) { return a != b ? 1 : 0; }
int OpGt(int a, int b) { return a > b ? 1 : 0; }
int OpGe(int a, int b) { return a >= b ? 1 : 0; }
int OpLt(int a, int b) { return a < b ? 1 : 0; }
int OpLe(int a, int b) { return a <= b ? 1 : 0; }
int OpShl(int a, int b) { return Wrap(static_cast<uint32_t>(a) << (b & 31)); }
int OpShr(int a, int b) { return a >> (b & 31); }
int OpAdd(int a, int b) { return Wrap(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int OpSub(int a, int b) { return Wrap(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int OpMul(int a, int b) { return Wrap(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
int OpDiv(int a, int b) {
  if (b == 0) return 0;
  if (a == INT32_MIN && b == -1) return a;
  return a / b;
}
int OpMod(int a, int b) {
  if (b == 0) return a;
  return OpSub(a, OpMul(OpDiv(a, b), b));
}
int OpPos(int a) { return a; }
int OpNeg(int a) { return OpSub(0, a); }
int OpCmpl(int a) { return ~a; }
int OpNot(int a) { return a == 0 ? 1 : 0; }

struct BinaryOp {
  int token;
  int precedence;
  int (*apply)(int, int);  // null for the short-circuit operators
};

constexpr BinaryOp g_cppBinaryOps[] = {
    {CPP_OR_OP, 2, nullptr},   {CPP_AND_OP, 3, nullptr}, {'|', 4, OpOr},
    {'^', 5, OpXor},           {'&', 6, OpAnd},          {CPP_EQ_OP, 7, OpEq},
    {CPP_NE_OP, 7, OpNe},      {'>', 8, OpGt},           {CPP_GE_OP, 8, OpGe},
    {'<', 8, OpLt},            {CPP_LE_OP, 8, OpLe},     {CPP_LEFT_OP, 9, OpShl},
    {CPP_RIGHT_OP, 9, OpShr},  {'+', 10, OpAdd},         {'-', 10, OpSub},
    {'*', 11, OpMul},          {'/', 11, OpDiv},         {'%', 11, OpMod},
};

// Row of g_cppBinaryOps + 1 for each token code that is a binary operator, 0
// for every other code, so the evaluator finds an operator without a search.
struct BinaryOpIndex {
  uint8_t row[CPP_FIRST_USER_ATOM] = {};
  constexpr BinaryOpIndex() {
    for (int i = 0; i < static_cast<int>(sizeof g_cppBinaryOps / sizeof g_cppBinaryOps[0]); ++i) {
      row[g_cppBinaryOps[i].token] = static_cast<uint8_t>(i + 1);
    }
  }
};
constexpr BinaryOpIndex kBinaryOpIndex;

const BinaryOp* FindBinaryOp(int token) {
  if (token < 0 || token >= CPP_FIRST_USER_ATOM) return nullptr;
  const int row = kBinaryOpIndex.row[token];
  return row != 0 ? &g_cppBinaryOps[row - 1] : nullptr;
}

struct UnaryOp {
  int token;
  int (*apply)(int);
};

constexpr UnaryOp g_cppUnaryOps[] = {{'+', OpPos}, {'-', OpNeg}, {'~', OpCmpl}, {'!', OpNot}};

constexpr int kUnaryPrecedence = 12;

}  // namespace

int CPPStruct::CPPif(yystypepp* value) {
  int t = Lex(value);
  const int before = nestingDepth;
  ++nestingDepth;
  ++elseTracker;
  if (before >= kMaxIfNesting) {
    CPPErrorToInfoLog("max #if nesting depth exceeded");
    return 0;
  }
  int result = 0;
  int error = 0;
  t = EvalCppExpression(t, 0, &result, &error, value, 0);
  if (t == ' ') t = Lex(value);
  if (t != '\n' && t != -1) {
    CPPErrorToInfoLog("unexpected tokens following an #if or #elif.");
    t = SkipRestOfLine(t, value);
  }
  if (error == 0 && result == 0) return CPPelse(1, value);
  return '\n';
}

int CPPStruct::CPPifdef(int defined, yystypepp* value) {
  int t = Lex(value);
  const int before = nestingDepth;
  ++nestingDepth;
  if (before >= kMaxIfNesting) {
    CPPErrorToInfoLog("max #if nesting depth exceeded");
    return 0;
  }
  ++elseTracker;
  if (t != CPP_IDENTIFIER) {
    CPPErrorToInfoLog(defined ? "ifdef needs an identifier" : "ifndef needs an identifier");
    return t;
  }
  elsePermitted = 1;
  const bool found = LookUpSymbol(value->atom, &macros) != nullptr;
  t = Lex(value);
  if (t != '\n' && t != -1) {
    CPPErrorToInfoLog("unexpected tokens following #ifdef.");
    t = SkipRestOfLine(t, value);
  }
  if (found == (defined != 0)) return '\n';
  return CPPelse(1, value);
}

int CPPStruct::CPPelse(int matchElse, yystypepp* value) {
  // The directive's line ended the input: the group stays open, and the end
  // of the input reports the missing #endif.
  if (currentStream == nullptr) return -1;
  int t = Lex(value);
  if (t < 1) return t;
  int depth = 0;
  // Each round starts at the first token of a line.
  auto nextLine = [&](int token) {
    token = SkipRestOfLine(token, value);
    return token == '\n' ? Lex(value) : token;
  };
  while (t > 0) {
    if (t != '#') {
      t = nextLine(t);
      continue;
    }
    t = Lex(value);
    if (t != CPP_IDENTIFIER) continue;
    const int word = value->atom;
    if (word == ifAtom || word == ifdefAtom || word == ifndefAtom) {
      // No depth limit while skipping; the else flags are guarded.
      ++depth;
      ++nestingDepth;
      ++elseTracker;
      elsePermitted = 1;
      t = nextLine(t);
      continue;
    }
    if (word == endifAtom) {
      t = Lex(value);
      if (t != '\n' && t != -1) {
        CPPErrorToInfoLog("unexpected tokens following #endif.", atoms->GetAtomString(value->atom));
        continue;
      }
      SetElseFlag(0);
      --elseTracker;
      if (depth <= 0) {
        elsePermitted = 1;
        if (nestingDepth != 0) --nestingDepth;
        return '\n';
      }
      --depth;
      --nestingDepth;
      elsePermitted = 1;
      if (t == '\n') t = Lex(value);
      continue;
    }
    if (matchElse != 0 && depth == 0) {
      if (word == elseAtom) {
        if (elsePermitted == 0) CPPErrorToInfoLog("#else following #else.");
        t = Lex(value);
        if (t != '\n' && t != -1) {
          CPPErrorToInfoLog("unexpected tokens following #else.");
          SkipRestOfLine(t, value);
        }
        elsePermitted = 0;
        return '\n';
      }
      if (word == elifAtom) {
        if (elsePermitted == 0) {
          CPPErrorToInfoLog("#elif following #else.");
        } else if (ElseFlag() == 1) {
          CPPErrorToInfoLog("#elif after an #else");
        } else {
          SetElseFlag(0);
          if (nestingDepth != 0) {
            --nestingDepth;
            --elseTracker;
          }
          return CPPif(value);
        }
      }
      t = nextLine(t);
      continue;
    }
    if (word == elseAtom) {
      if (ElseFlag() == 1) {
        CPPErrorToInfoLog("#else after an #else");
      } else {
        SetElseFlag(1);
        if (elsePermitted == 0) CPPErrorToInfoLog("#else after an else");
      }
      elsePermitted = 0;
    } else if (word == elifAtom) {
      if (ElseFlag() == 1) {
        CPPErrorToInfoLog("#elif after an #else");
      } else if (elsePermitted == 0) {
        SetElseFlag(1);
        CPPErrorToInfoLog("#elif after an else");
      }
    }
    t = nextLine(t);
  }
  return t;
}

int CPPStruct::EvalCppExpression(int token, int precedence, int* result, int* error,
                                 yystypepp* value, int quiet) {
  if (exprDepth >= kMaxExpressionDepth) {
    // Deeper input would only exhaust the stack; it is reported once.
    if (*error == 0) CPPErrorToInfoLog("#if expression nested too deeply");
    *error = 1;
    *result = 0;
    return token;
  }
  ++exprDepth;
  const int t = EvalPrimaryAndOperators(token, precedence, result, error, value, quiet);
  --exprDepth;
  return t;
}

int CPPStruct::EvalPrimaryAndOperators(int token, int precedence, int* result, int* error,
                                       yystypepp* value, int quiet) {
  int t = token;
  // Primary part.
  for (;;) {
    if (t == CPP_IDENTIFIER && value->atom == definedAtom) {
      t = LexNoBlank(value);
      const bool paren = t == '(';
      if (paren) t = LexNoBlank(value);
      if (t != CPP_IDENTIFIER) {
        CPPErrorToInfoLog("#if requires a target identifier.");
        *error = 1;
        *result = 0;
        return t;
      }
      *result = LookUpSymbol(value->atom, &macros) != nullptr ? 1 : 0;
      t = LexNoBlank(value);
      if (paren) {
        if (t != ')') {
          CPPErrorToInfoLog("unbalanced parenthesis");
          *error = 1;
          *result = 0;
          return t;
        }
        t = LexNoBlank(value);
      }
      break;
    }
    if (t == CPP_IDENTIFIER) {
      if (MacroExpand(value->atom, value) != 0) {
        t = LexNoBlank(value);
        continue;  // the primary starts again with the expansion
      }
      if (quiet == 0) {
        CPPErrorToInfoLog("unresolved identifier");
        *error = 1;
        *result = 0;
        return CPP_IDENTIFIER;
      }
      *result = 0;
      *error = 0;
      t = LexNoBlank(value);
      break;
    }
    if (t == CPP_INTCONSTANT) {
      *result = value->ival;
      t = LexNoBlank(value);
      break;
    }
    if (t == '(') {
      t = LexNoBlank(value);
      t = EvalCppExpression(t, 0, result, error, value, quiet);
      if (*error != 0) return t;
      if (t != ')') {
        CPPErrorToInfoLog("unbalanced parenthesis");
        *error = 1;
        *result = 0;
        return t;
      }
      t = LexNoBlank(value);
      break;
    }
    const UnaryOp* unary = nullptr;
    for (const UnaryOp& op : g_cppUnaryOps) {
      if (op.token == t) {
        unary = &op;
        break;
      }
    }
    if (unary != nullptr) {
      t = LexNoBlank(value);
      t = EvalCppExpression(t, kUnaryPrecedence, result, error, value, quiet);
      *result = unary->apply(*result);
      break;
    }
    CPPErrorToInfoLog("malformed preprocessor directive");
    *error = 1;
    *result = 0;
    return t;
  }

  // Operator part: binary operators of higher precedence, grouping left.
  while (*error == 0) {
    const BinaryOp* row = FindBinaryOp(t);
    if (row == nullptr || row->precedence <= precedence) return t;
    const int left = *result;
    t = LexNoBlank(value);
    if (row->token == CPP_AND_OP) {
      if (left == 0) {
        t = EvalCppExpression(t, row->precedence, result, error, value, 1);
        *result = 0;
      } else {
        t = EvalCppExpression(t, row->precedence, result, error, value, quiet);
      }
    } else if (row->token == CPP_OR_OP) {
      if (left == 0) {
        t = EvalCppExpression(t, row->precedence, result, error, value, quiet);
      } else {
        t = EvalCppExpression(t, row->precedence, result, error, value, 1);
        *result = left;
      }
    } else {
      t = EvalCppExpression(t, row->precedence, result, error, value, quiet);
      *result = row->apply(left, *result);
    }
  }
  return t;
}
