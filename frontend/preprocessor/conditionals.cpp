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

// Row of g_cppBinaryOps + 1 and precedence for each token code that is a
// binary operator, 0 for every other code, so the evaluator tells an operator
// and its precedence without a search.
struct BinaryOpIndex {
  uint8_t row[CPP_FIRST_USER_ATOM] = {};
  uint8_t precedence[CPP_FIRST_USER_ATOM] = {};
  constexpr BinaryOpIndex() {
    for (int i = 0; i < static_cast<int>(sizeof g_cppBinaryOps / sizeof g_cppBinaryOps[0]); ++i) {
      row[g_cppBinaryOps[i].token] = static_cast<uint8_t>(i + 1);
      precedence[g_cppBinaryOps[i].token] = static_cast<uint8_t>(g_cppBinaryOps[i].precedence);
    }
  }
};
constexpr BinaryOpIndex kBinaryOpIndex;

// The precedence of token as a binary operator; 0 when it is none.
int BinaryPrecedence(int token) {
  return static_cast<unsigned>(token) < CPP_FIRST_USER_ATOM ? kBinaryOpIndex.precedence[token] : 0;
}

// The row of a token whose BinaryPrecedence is not 0.
const BinaryOp& BinaryRow(int token) { return g_cppBinaryOps[kBinaryOpIndex.row[token] - 1]; }

struct UnaryOp {
  int token;
  int (*apply)(int);
};

constexpr UnaryOp g_cppUnaryOps[] = {{'+', OpPos}, {'-', OpNeg}, {'~', OpCmpl}, {'!', OpNot}};

constexpr int kUnaryPrecedence = 12;

const UnaryOp* FindUnaryOp(int token) {
  for (const UnaryOp& op : g_cppUnaryOps) {
    if (op.token == token) return &op;
  }
  return nullptr;
}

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

// What one #if expression is evaluated with: the value of the operand last
// evaluated, the error flag (set once, then every level returns at once), and
// the token value every read fills.
struct CPPStruct::ExprState {
  int result;
  int error;
  yystypepp* value;
};

int CPPStruct::EvalCppExpression(int token, int precedence, int* result, int* error,
                                 yystypepp* value, int quiet) {
  ExprState s{*result, *error, value};
  const int t = EvalOperand(token, precedence, quiet, &s);
  *result = s.result;
  *error = s.error;
  return t;
}

int CPPStruct::EvalOperand(int token, int precedence, int quiet, ExprState* s) {
  if (exprDepth >= kMaxExpressionDepth) {
    // Deeper input would only exhaust the stack; it is reported once.
    if (s->error == 0) CPPErrorToInfoLog("#if expression nested too deeply");
    s->error = 1;
    s->result = 0;
    return token;
  }
  ++exprDepth;
  yystypepp* const value = s->value;
  // A failure is reported, sets the error flag and gives 0.
  auto fail = [this, s](const char* message) {
    CPPErrorToInfoLog(message);
    s->error = 1;
    s->result = 0;
  };
  int t = token;
  // Primary part. Every failure sets the error flag and leaves the loop with
  // the token that ends this level; the operator part then does nothing.
  for (;;) {
    if (t == CPP_IDENTIFIER) {
      if (value->atom == definedAtom) {
        t = LexNoBlank(value);
        const bool paren = t == '(';
        if (paren) t = LexNoBlank(value);
        if (t != CPP_IDENTIFIER) {
          fail("#if requires a target identifier.");
          break;
        }
        s->result = LookUpSymbol(value->atom, &macros) != nullptr ? 1 : 0;
        t = LexNoBlank(value);
        if (paren) {
          if (t != ')') {
            fail("unbalanced parenthesis");
            break;
          }
          t = LexNoBlank(value);
        }
        break;
      }
      if (MacroExpand(value->atom, value) != 0) {
        t = LexNoBlank(value);
        continue;  // the primary starts again with the expansion
      }
      if (quiet == 0) {
        fail("unresolved identifier");
        break;
      }
      s->result = 0;
      s->error = 0;
      t = LexNoBlank(value);
      break;
    }
    if (t == CPP_INTCONSTANT) {
      s->result = value->ival;
      t = LexNoBlank(value);
      break;
    }
    if (t == '(') {
      t = EvalOperand(LexNoBlank(value), 0, quiet, s);
      if (s->error != 0) break;
      if (t != ')') {
        fail("unbalanced parenthesis");
        break;
      }
      t = LexNoBlank(value);
      break;
    }
    if (const UnaryOp* unary = FindUnaryOp(t)) {
      t = EvalOperand(LexNoBlank(value), kUnaryPrecedence, quiet, s);
      s->result = unary->apply(s->result);
      break;
    }
    fail("malformed preprocessor directive");
    break;
  }

  // Operator part: binary operators of higher precedence, grouping left.
  while (s->error == 0) {
    const int rowPrecedence = BinaryPrecedence(t);
    if (rowPrecedence == 0 || rowPrecedence <= precedence) break;
    const int op = t;
    const int left = s->result;
    t = LexNoBlank(value);
    // && and || give 1 or 0, as every other truth value of #if does; the
    // operand that does not decide is read quietly.
    if (op == CPP_AND_OP) {
      if (left == 0) {
        t = EvalOperand(t, rowPrecedence, 1, s);
        s->result = 0;
      } else {
        t = EvalOperand(t, rowPrecedence, quiet, s);
        s->result = s->result != 0 ? 1 : 0;
      }
    } else if (op == CPP_OR_OP) {
      if (left == 0) {
        t = EvalOperand(t, rowPrecedence, quiet, s);
        s->result = s->result != 0 ? 1 : 0;
      } else {
        t = EvalOperand(t, rowPrecedence, 1, s);
        s->result = 1;
      }
    } else {
      t = EvalOperand(t, rowPrecedence, quiet, s);
      s->result = BinaryRow(op).apply(left, s->result);
    }
  }
  --exprDepth;
  return t;
}
