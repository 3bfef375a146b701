#include "support/random_program.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>

namespace vxtest {
namespace {

// ---------------------------------------------------------------- types

enum class B : uint8_t { kF, kI, kU, kB };

struct Ty {
  B b = B::kF;
  int cols = 1, rows = 1;  // a matrix has cols > 1; a vector rows > 1
  int st = -1;             // a structure (index into the program's)
  int arr = 0;             // an array's length, 0 for none
  bool operator==(const Ty&) const = default;
  bool Scalar() const { return st < 0 && arr == 0 && cols == 1 && rows == 1; }
  bool Vector() const { return st < 0 && arr == 0 && cols == 1 && rows > 1; }
  bool Matrix() const { return st < 0 && arr == 0 && cols > 1; }
  bool Plain() const { return st < 0 && arr == 0; }  // scalar, vector or matrix
  Ty Elem() const {
    Ty t = *this;
    t.arr = 0;
    return t;
  }
};

Ty Sc(B b) { return Ty{b, 1, 1}; }
Ty Ve(B b, int n) { return Ty{b, 1, n}; }
Ty Ma(int c, int r) { return Ty{B::kF, c, r}; }

struct Member {
  const char* name;
  Ty t;
};
// The structures every program may use.
const std::vector<Member> kStructS = {{"x", Sc(B::kF)}, {"y", Ve(B::kF, 2)}, {"m", Ma(2, 2)}};
const std::vector<Member> kStructP = {{"n", Sc(B::kI)}, {"w", Ve(B::kF, 3)}, {"b", Sc(B::kB)}};
// (ES 3.00 only: a structure with array members is constructed with array
// constructors)
const std::vector<Member> kStructQ = {{"a", Ty{B::kF, 1, 1, -1, 3}}, {"s", Ty{B::kF, 1, 1, 0}}, {"c", Ty{B::kI, 1, 2, -1, 2}}};
const std::vector<Member>& Members(int st) { return st == 0 ? kStructS : st == 1 ? kStructP : kStructQ; }
const char* StructName(int st) { return st == 0 ? "S" : st == 1 ? "P" : "Q"; }
constexpr int kStructWithArrays = 2;

int Comps(const Ty& t) {
  int n = 0;
  if (t.st >= 0) {
    for (const Member& m : Members(t.st)) n += Comps(m.t);
  } else {
    n = t.cols * t.rows;
  }
  return t.arr ? n * t.arr : n;
}

std::string TypeName(const Ty& t) {
  if (t.st >= 0) return StructName(t.st);
  if (t.cols > 1) {
    if (t.cols == t.rows) return "mat" + std::to_string(t.cols);
    return "mat" + std::to_string(t.cols) + "x" + std::to_string(t.rows);
  }
  const char* scalar[] = {"float", "int", "uint", "bool"};
  const char* prefix[] = {"vec", "ivec", "uvec", "bvec"};
  const int b = static_cast<int>(t.b);
  if (t.rows == 1) return scalar[b];
  return prefix[b] + std::to_string(t.rows);
}

// ---------------------------------------------------------------- trees

// (kStep: ++ or -- of its l-value, after it when id is 1; kSeq: the
// sequence operator; kLen: .length() of an array)
enum class K { kLit, kVar, kIdx, kField, kSwz, kUn, kBin, kTer, kCall, kCtor, kUCall, kStep, kSeq, kLen };

struct Node;
using NP = std::unique_ptr<Node>;
struct Node {
  K k = K::kLit;
  Ty t;
  std::string op;  // operator, built-in or field name
  int id = -1;     // variable, field or function number
  std::vector<int> sw;
  std::vector<double> lit;
  std::vector<NP> a;
};

NP MakeNode(K k, const Ty& t, std::string op = {}) {
  NP n = std::make_unique<Node>();
  n->k = k;
  n->t = t;
  n->op = std::move(op);
  return n;
}

NP Clone(const Node& n) {
  NP c = MakeNode(n.k, n.t, n.op);
  c->id = n.id;
  c->sw = n.sw;
  c->lit = n.lit;
  for (const NP& a : n.a) c->a.push_back(Clone(*a));
  return c;
}

enum class VK { kUniform, kInput, kLocal, kCounter, kParam, kOutput, kGlobal, kBuiltin, kSampler };
struct Var {
  std::string name;
  Ty t;
  VK kind = VK::kLocal;
  std::string prec;  // "", "lowp ", "mediump ", "highp "
  bool writable = false;
  bool isConst = false;     // a const variable (a constant expression)
  bool constParam = false;  // a const in parameter
  std::string sizeText;     // an array's size as written (a constant expression)
};

enum class SK { kDecl, kAssign, kIf, kFor, kWhile, kDo, kBreak, kContinue, kDiscard, kSwitch, kCase, kCall, kReturn, kExpr };
struct LoopShape;
struct St {
  SK k = SK::kDecl;
  int var = -1;  // declared variable, loop counter or called function
  std::string op;
  NP lhs, rhs, cond, bound;
  std::vector<NP> args;
  std::vector<St> body, other;
  std::vector<int> labels;  // a case's labels (-1: default); a return's function (-1: main)
  bool breaks = false;      // a case ends with break
  // a for loop: counts down from its bound - 1, and runs `step` after its
  // counter's step (i++, j--)
  bool down = false;
  NP step;
  std::unique_ptr<LoopShape> shape;  // a loop of the later loop shapes
};

// A loop of the shapes real shaders write: its counter's declaration (a for
// loop's) or the values it reads and counts (declared before a while or do
// loop), its whole condition (a for loop's is `counter cmp St::bound`), the
// statements at the start of each trip (a guard's count, which no continue
// skips) and at its end (the update a continue skips), and a for loop's step
// printed in one of its forms.
struct LoopShape {
  std::vector<St> init, top, tail;
  NP cond;
  St step;
  enum Form { kNone, kPostInc, kPreInc, kPostDec, kPreDec, kAdd, kSub } form = kNone;
};

enum class PQ { kIn, kOut, kInOut };
struct Func {
  std::string name;
  bool isVoid = false;
  Ty ret;
  std::vector<std::pair<int, PQ>> params;
  std::vector<St> body;
  NP result;
};

// ---------------------------------------------------------------- values

struct Val {
  std::vector<double> v, e;  // components and the bound of their error
};

constexpr double kLimit = 1048576.0;  // 2^20
constexpr double kIntLimit = 4096.0;

struct Rng {
  uint64_t s;
  uint64_t Next() {
    s += 0x9E3779B97F4A7C15ull;
    uint64_t z = s;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int Int(int n) { return n <= 1 ? 0 : static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  int Range(int lo, int hi) { return lo + Int(hi - lo + 1); }
  bool Chance(int percent) { return Int(100) < percent; }
};


// The bits from the first to the last set bit of x's significand.
int SignificantBits(double x) {
  if (x == 0 || !std::isfinite(x)) return 0;
  int e;
  const double m = std::fabs(std::frexp(x, &e));  // [0.5, 1)
  uint64_t i = static_cast<uint64_t>(std::ldexp(m, 53));
  int n = 53;
  while (n > 0 && (i & 1u) == 0) {
    i >>= 1;
    --n;
  }
  return n;
}

std::string FloatText(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.9g", x);
  std::string s = buf;
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

// A component-wise or whole-argument operation: computes `out` from the
// arguments' components in double; false when undefined there.
using OpFn = std::function<bool(const std::vector<std::vector<double>>&, std::vector<double>&)>;
// The discrete part of an operation (a floor, a branch taken) that must not
// change within the error bounds of the arguments.
using KeyFn = std::function<void(const std::vector<std::vector<double>>&, std::vector<double>&)>;

enum class Acc { kExact, kDivide, kApprox, kLight };

// ---------------------------------------------------------------- the program

struct Prog {
  Rng rng{0};
  bool es300 = false;
  bool vertexBody = false;
  int family = 0;
  std::vector<Var> vars;
  std::vector<Func> funcs;
  std::vector<St> body;
  std::vector<int> scope;   // visible variables
  std::vector<int> outs;    // vertex-stage output varyings the fragment stage adds
  std::vector<int> unread;  // varyings declared and never written
  int loopDepth = 0, inSwitch = 0, inFunc = -1;
  int nodes = 0;
  NamedValues uniforms, attributes;
  int rVar = -1;
  std::set<std::string> shapes;
  bool usesLowPrecision = false;

  // the later constructs (drawn from their own stream while `ext` is set)
  bool ext = false;
  // ... with vector and scalar constructors of a matrix among them
  bool matrixArguments = false;
  // ... with const declarations, const loop bounds, sizes and indices
  bool constants = false;
  std::set<std::string> constShapes;
  // ... printed through the preprocessor (macros, conditional groups)
  bool macros = false;
  // ... with the loop shapes among them (their stream is the rng while set)
  bool loopShapes = false;
  bool allLive = true;
  int sampler = -1;           // the sampler2D uniform (fragment body only)
  Vec4 textureColour{};
  std::vector<int> builtins;  // gl_FragCoord.xy, gl_FrontFacing
  std::vector<int> globals;
  std::vector<St> globalDecls;
  bool usesStructWithArrays = false;
  // the statements main runs before each return: the input sums, the
  // colour or the varyings written (the printer adds the latter)
  std::string mainEpilogue;
  // ... with lookups of several samplers, ++ and -- in expressions and
  // statements, the sequence operator, modf, .length() and the built-in
  // forms met nowhere else (their own stream, `look`)
  bool lookups = false;
  Rng look{0};
  struct Sampler {
    int var;
    int dim;  // 2, 3, or 6 for a cube
    Vec4 colour;
  };
  std::vector<Sampler> samplers;
  // fresh locals that nothing else in the statement being made reads: each
  // takes one ++, -- or modf result, in whatever order the statement's
  // operands are evaluated
  std::vector<int> spares;

  // interpreter
  std::vector<Val> store;
  bool bad = false;
  std::string why;
  bool discarded = false;
  long steps = 0;

  int W(int expr, int flow, int data, int func, int integer) const {
    const int w[] = {expr, flow, data, func, integer};
    return w[family];
  }

  void Reject(const char* reason) {
    if (!bad) why = reason;
    bad = true;
  }

  int AddVar(const std::string& name, const Ty& t, VK kind, bool writable) {
    Var v;
    v.name = name;
    v.t = t;
    v.kind = kind;
    v.writable = writable;
    if (t.st < 0 && t.b != B::kB && kind != VK::kCounter && rng.Chance(30)) {
      const char* p[] = {"lowp ", "mediump ", "highp "};
      v.prec = p[rng.Int(3)];
      if (v.prec != "highp ") usesLowPrecision = true;
    }
    vars.push_back(v);
    return static_cast<int>(vars.size()) - 1;
  }
  std::string NewName(const char* prefix) { return prefix + std::to_string(vars.size()); }

  // ------------------------------------------------------------ literals

  double RandomFloat() {
    const int k = rng.Range(-24, 24);
    return k / 8.0;
  }
  double RandomOf(B b) {
    switch (b) {
      case B::kF: return RandomFloat();
      case B::kI: return rng.Range(-5, 6);
      case B::kU: return rng.Range(0, 6);
      case B::kB: return rng.Int(2);
    }
    return 0;
  }
  std::vector<double> RandomValue(const Ty& t) {
    std::vector<double> v;
    if (t.arr || t.st >= 0) {
      const int n = t.arr ? t.arr : 1;
      for (int i = 0; i < n; ++i) {
        if (t.st >= 0) {
          for (const Member& m : Members(t.st)) {
            std::vector<double> mv = RandomValue(m.t);
            v.insert(v.end(), mv.begin(), mv.end());
          }
        } else {
          std::vector<double> ev = RandomValue(t.Elem());
          v.insert(v.end(), ev.begin(), ev.end());
        }
      }
      return v;
    }
    for (int i = 0; i < Comps(t); ++i) v.push_back(RandomOf(t.b));
    return v;
  }
  NP Lit(const Ty& t) {
    NP n = MakeNode(K::kLit, t);
    n->lit = RandomValue(t);
    return n;
  }
  NP LitValue(const Ty& t, double x) {
    NP n = MakeNode(K::kLit, t);
    n->lit.assign(Comps(t), x);
    return n;
  }

  // ------------------------------------------------------------ types

  Ty RandomPlain(bool matrices) {
    const int f = rng.Int(100);
    if (f < 35) return Ve(B::kF, rng.Range(2, 4));
    if (f < 55) return Sc(B::kF);
    if (matrices && f < 67) {
      if (es300) return Ma(rng.Range(2, 4), rng.Range(2, 4));
      const int n = rng.Range(2, 4);
      return Ma(n, n);
    }
    if (f < 80) return rng.Chance(50) ? Sc(B::kI) : Ve(B::kI, rng.Range(2, 4));
    if (es300 && f < 87) return rng.Chance(50) ? Sc(B::kU) : Ve(B::kU, rng.Range(2, 4));
    return rng.Chance(50) ? Sc(B::kB) : Ve(B::kB, rng.Range(2, 4));
  }

  // ------------------------------------------------------------ expressions

  // A run-time or constant integer index below n.
  NP Index(int n, int d) {
    if (constants && rng.Chance(25)) return ConstInt(rng.Int(n), "const-index");
    const int f = rng.Int(100);
    std::vector<int> ints;
    for (int v : scope)
      if (vars[v].t == Sc(B::kI) && !vars[v].isConst) ints.push_back(v);
    if (f < 40 || d <= 0) {
      NP l = MakeNode(K::kLit, Sc(B::kI));
      l->lit = {static_cast<double>(rng.Int(n))};
      return l;
    }
    if (f < 80 && !ints.empty()) {
      // prefer uniform indices and loop counters: values known to be small
      std::vector<int> good;
      for (int v : ints)
        if (vars[v].kind == VK::kCounter || vars[v].name.rfind("u_k", 0) == 0) good.push_back(v);
      const std::vector<int>& pick = good.empty() ? ints : good;
      NP x = MakeNode(K::kVar, Sc(B::kI));
      x->id = pick[rng.Int(static_cast<int>(pick.size()))];
      if (vars[x->id].kind == VK::kCounter && n < 6) {
        // keep a counter inside the array: min(i, n - 1) or i % n
        NP c = MakeNode(K::kCall, Sc(B::kI), "min");
        if (!es300) {
          // ES 1.00 has no integer min: go through float
          NP fl = MakeNode(K::kCtor, Sc(B::kF));
          fl->a.push_back(std::move(x));
          NP m = MakeNode(K::kCall, Sc(B::kF), "min");
          m->a.push_back(std::move(fl));
          m->a.push_back(LitValue(Sc(B::kF), n - 1));
          NP back = MakeNode(K::kCtor, Sc(B::kI));
          back->a.push_back(std::move(m));
          return back;
        }
        c->a.push_back(std::move(x));
        c->a.push_back(LitValue(Sc(B::kI), n - 1));
        return c;
      }
      return x;
    }
    // any integer expression, clamped into the array (a constant one out of
    // range would not compile)
    if (es300) return Call("clamp", Sc(B::kI), Args(Gen(Sc(B::kI), d - 1), LitValue(Sc(B::kI), 0), LitValue(Sc(B::kI), n - 1)));
    NP fl = MakeNode(K::kCtor, Sc(B::kF));
    fl->a.push_back(Gen(Sc(B::kI), d - 1));
    NP back = MakeNode(K::kCtor, Sc(B::kI));
    back->a.push_back(Call("clamp", Sc(B::kF), Args(std::move(fl), LitValue(Sc(B::kF), 0), LitValue(Sc(B::kF), n - 1))));
    return back;
  }

  // Ways to reach a value of type t from variable v (member, element, swizzle).
  NP Access(NP base, const Ty& t, int d, int budget) {
    const Ty bt = base->t;
    if (bt == t && rng.Chance(60)) return base;
    if (budget <= 0) return bt == t ? std::move(base) : nullptr;
    if (bt.arr) {
      NP n = MakeNode(K::kIdx, bt.Elem());
      n->a.push_back(std::move(base));
      n->a.push_back(Index(bt.arr, d));
      return Access(std::move(n), t, d, budget - 1);
    }
    if (bt.st >= 0) {
      const std::vector<Member>& ms = Members(bt.st);
      std::vector<int> ok;
      for (int i = 0; i < static_cast<int>(ms.size()); ++i)
        if (Reaches(ms[i].t, t)) ok.push_back(i);
      if (ok.empty()) return nullptr;
      const int i = ok[rng.Int(static_cast<int>(ok.size()))];
      NP n = MakeNode(K::kField, ms[i].t, ms[i].name);
      n->id = i;
      n->a.push_back(std::move(base));
      return Access(std::move(n), t, d, budget - 1);
    }
    if (bt.Matrix() && Reaches(Ve(B::kF, bt.rows), t)) {
      NP n = MakeNode(K::kIdx, Ve(B::kF, bt.rows));
      n->a.push_back(std::move(base));
      n->a.push_back(Index(bt.cols, d));
      return Access(std::move(n), t, d, budget - 1);
    }
    if (bt.Vector() && bt.b == t.b && (t.Scalar() || t.Vector())) {
      if (t.Scalar() && rng.Chance(40)) {
        NP n = MakeNode(K::kIdx, t);
        n->a.push_back(std::move(base));
        n->a.push_back(Index(bt.rows, d));
        return n;
      }
      NP n = MakeNode(K::kSwz, t);
      for (int i = 0; i < t.rows; ++i) n->sw.push_back(rng.Int(bt.rows));
      n->a.push_back(std::move(base));
      return n;
    }
    return bt == t ? std::move(base) : nullptr;
  }
  bool Reaches(const Ty& from, const Ty& t) const {
    if (from == t) return true;
    if (from.arr) return Reaches(from.Elem(), t);
    if (from.st >= 0) {
      for (const Member& m : Members(from.st))
        if (Reaches(m.t, t)) return true;
      return false;
    }
    if (from.Matrix()) return Reaches(Ve(B::kF, from.rows), t);
    if (from.Vector()) return from.b == t.b && t.Plain() && !t.Matrix();
    return false;
  }

  NP Leaf(const Ty& t, int d) {
    std::vector<int> cands;
    for (int v : scope)
      if (Reaches(vars[v].t, t)) cands.push_back(v);
    if (!cands.empty() && rng.Chance(80)) {
      NP x = MakeNode(K::kVar, vars[cands[rng.Int(static_cast<int>(cands.size()))]].t);
      x->id = cands[rng.Int(static_cast<int>(cands.size()))];
      x->t = vars[x->id].t;
      if (!Reaches(x->t, t)) return Lit(t);
      NP n = Access(std::move(x), t, d, 3);
      if (n && n->t == t) return n;
    }
    return Lit(t);
  }

  NP Un(const char* op, NP x) {
    NP n = MakeNode(K::kUn, x->t, op);
    n->a.push_back(std::move(x));
    return n;
  }
  NP Bin(const char* op, const Ty& t, NP x, NP y) {
    NP n = MakeNode(K::kBin, t, op);
    n->a.push_back(std::move(x));
    n->a.push_back(std::move(y));
    return n;
  }
  NP Call(const char* name, const Ty& t, std::vector<NP> args) {
    NP n = MakeNode(K::kCall, t, name);
    n->a = std::move(args);
    return n;
  }
  template <typename... A>
  std::vector<NP> Args(A... a) {
    std::vector<NP> v;
    (v.push_back(std::move(a)), ...);
    return v;
  }
  // A float value away from 0: abs(x) + k.
  NP Positive(const Ty& t, int d, double k) {
    return Bin("+", t, Call("abs", t, Args(Gen(t, d))), LitValue(t, k));
  }

  NP Gen(const Ty& t, int d) {
    ++nodes;
    if (lookups && d > 0 && nodes <= 90)
      if (NP n = LookExpr(t, d)) return n;
    if (d <= 0 || nodes > 90 || rng.Chance(20)) return Leaf(t, d);
    if (t.arr || t.st >= 0) return Leaf(t, d);
    switch (t.b) {
      case B::kF: return t.Matrix() ? GenMatrix(t, d) : GenFloat(t, d);
      case B::kI: return GenInt(t, d);
      case B::kU: return GenUint(t, d);
      case B::kB: return GenBool(t, d);
    }
    return Leaf(t, d);
  }

  NP Ternary(const Ty& t, int d) {
    NP n = MakeNode(K::kTer, t);
    n->a.push_back(GenBool(Sc(B::kB), d - 1));
    n->a.push_back(Gen(t, d - 1));
    n->a.push_back(Gen(t, d - 1));
    return n;
  }

  // A float or int scalar or vector from a matrix (a later construct): a
  // few leading scalars, then a matrix that gives the rest column by column
  // (the last argument, used in part or whole).
  NP MatrixArgumentCtor(const Ty& t, int d) {
    NP n = MakeNode(K::kCtor, t);
    const int want = Comps(t);
    if (want > 1 && rng.Chance(40)) {
      const int lead = rng.Range(1, want - 1);
      for (int i = 0; i < lead; ++i) n->a.push_back(Gen(Sc(t.b), d - 1));
    }
    const int cols = rng.Range(2, 4);
    n->a.push_back(Gen(Ma(cols, es300 ? rng.Range(2, 4) : cols), d - 1));
    return n;
  }

  NP Ctor(const Ty& t, int d) {
    if (ext && matrixArguments && !t.Matrix() && (t.b == B::kF || t.b == B::kI) && rng.Chance(15))
      return MatrixArgumentCtor(t, d);
    NP n = MakeNode(K::kCtor, t);
    const int want = Comps(t);
    if (t.Matrix()) {
      const int f = rng.Int(4);
      if (f == 0) {
        n->a.push_back(Gen(Sc(B::kF), d - 1));
      } else if (f == 1 && es300) {
        n->a.push_back(Gen(Ma(rng.Range(2, 4), rng.Range(2, 4)), d - 1));
      } else if (f == 2) {
        for (int c = 0; c < t.cols; ++c) n->a.push_back(Gen(Ve(B::kF, t.rows), d - 1));
      } else {
        for (int c = 0; c < want; ++c) n->a.push_back(rng.Chance(50) ? Lit(Sc(B::kF)) : Gen(Sc(B::kF), d - 2));
      }
      return n;
    }
    if (t.Scalar()) {
      // a conversion
      B from = static_cast<B>(rng.Int(es300 ? 4 : 2) == 1 ? 1 : rng.Int(es300 ? 3 : 2));
      if (from == t.b) from = t.b == B::kF ? B::kI : B::kF;
      if (from == B::kU && t.b == B::kB) from = B::kI;
      if (t.b == B::kB) from = B::kB;  // no bool conversions from numbers
      NP x = Gen(Sc(from), d - 1);
      n->a.push_back(std::move(x));
      return n;
    }
    if (rng.Chance(15)) {
      n->a.push_back(Gen(Sc(t.b), d - 1));
      return n;
    }
    if (rng.Chance(20) && t.b != B::kB) {
      // a conversion of a whole vector
      B from = t.b == B::kF ? B::kI : B::kF;
      if (t.b == B::kU) from = B::kU;
      n->a.push_back(Gen(Ve(from, t.rows), d - 1));
      return n;
    }
    for (int have = 0; have < want;) {
      const int piece = std::min(want - have, rng.Range(1, 3));
      n->a.push_back(Gen(piece == 1 ? Sc(t.b) : Ve(t.b, piece), d - 1));
      have += piece;
    }
    return n;
  }

  NP UserCall(const Ty& t, int d) {
    for (int f = 0; f < static_cast<int>(funcs.size()); ++f) {
      const Func& fn = funcs[f];
      // (a helper calls the ones declared before it)
      if (fn.isVoid || !(fn.ret == t) || (inFunc >= 0 && f >= inFunc)) continue;
      bool allIn = true;
      for (const auto& p : fn.params) allIn = allIn && p.second == PQ::kIn;
      if (!allIn) continue;
      NP n = MakeNode(K::kUCall, t, fn.name);
      n->id = f;
      for (const auto& p : fn.params) n->a.push_back(Gen(vars[p.first].t, d - 1));
      return n;
    }
    return nullptr;
  }

  NP GenFloat(const Ty& t, int d) {
    if (ext && sampler >= 0 && rng.Chance(10)) return Texture(t, d);
    const int n = t.rows;
    const Ty s = Sc(B::kF);
    const int f = rng.Int(100);
    if (f < 14) {
      const char* ops[] = {"+", "-", "*", "/"};
      const char* op = ops[rng.Int(4)];
      NP x, y;
      const int shape = t.Vector() ? rng.Int(3) : 0;
      x = Gen(shape == 1 ? s : t, d - 1);
      y = std::string(op) == "/" ? Gen(shape == 2 ? s : t, d - 1) : Gen(shape == 2 ? s : t, d - 1);
      return Bin(op, t, std::move(x), std::move(y));
    }
    if (f < 18) return Un("-", Gen(t, d - 1));
    if (f < 42) return FloatBuiltin(t, d);
    if (f < 52) return Ctor(t, d);
    if (f < 58) {
      // a swizzle of another vector (repeated components allowed)
      const int m = rng.Range(2, 4);
      NP x = Gen(Ve(B::kF, m), d - 1);
      NP sw = MakeNode(K::kSwz, t);
      for (int i = 0; i < n; ++i) sw->sw.push_back(rng.Int(m));
      sw->a.push_back(std::move(x));
      return sw;
    }
    if (f < 64) return Ternary(t, d);
    if (f < 72) {
      // matrix times vector, vector times matrix
      const int other = es300 ? rng.Range(2, 4) : n;
      if (t.Scalar()) return Leaf(t, d);
      if (rng.Chance(50)) return Bin("*", t, Gen(Ma(other, n), d - 1), Gen(Ve(B::kF, other), d - 1));
      return Bin("*", t, Gen(Ve(B::kF, other), d - 1), Gen(Ma(n, other), d - 1));
    }
    if (f < 78 && t.Scalar()) {
      const int m = rng.Range(2, 4);
      const int g = rng.Int(5);
      if (g == 0) return Call("dot", s, Args(Gen(Ve(B::kF, m), d - 1), Gen(Ve(B::kF, m), d - 1)));
      if (g == 1) return Call("length", s, Args(Gen(Ve(B::kF, m), d - 1)));
      if (g == 2) return Call("distance", s, Args(Gen(Ve(B::kF, m), d - 1), Gen(Ve(B::kF, m), d - 1)));
      if (g == 3 && es300) {
        const int q = rng.Range(2, 4);
        return Call("determinant", s, Args(Gen(Ma(q, q), d - 1)));
      }
      // a matrix element
      NP mx = Gen(es300 ? Ma(rng.Range(2, 4), m) : Ma(m, m), d - 1);
      const int cols = mx->t.cols;
      NP col = MakeNode(K::kIdx, Ve(B::kF, m));
      col->a.push_back(std::move(mx));
      col->a.push_back(Index(cols, d));
      NP el = MakeNode(K::kIdx, s);
      el->a.push_back(std::move(col));
      el->a.push_back(Index(m, d));
      return el;
    }
    if (f < 84 && t.Vector()) {
      const int g = rng.Int(5);
      if (g == 0 && n == 3) return Call("cross", t, Args(Gen(t, d - 1), Gen(t, d - 1)));
      if (g == 1) return Call("normalize", t, Args(Gen(t, d - 1)));
      if (g == 2) return Call("reflect", t, Args(Gen(t, d - 1), Gen(t, d - 1)));
      if (g == 3) return Call("faceforward", t, Args(Gen(t, d - 1), Gen(t, d - 1), Gen(t, d - 1)));
      return Call("refract", t, Args(Gen(t, d - 1), Call("normalize", t, Args(Gen(t, d - 1))), Lit(s)));
    }
    if (f < 90 && funcs.size()) {
      NP c = UserCall(t, d);
      if (c) return c;
    }
    return Leaf(t, d);
  }

  NP FloatBuiltin(const Ty& t, int d) {
    struct U {
      const char* name;
      int arity;
      bool es300;
    };
    static const U kList[] = {
        {"radians", 1, false}, {"degrees", 1, false}, {"sin", 1, false},        {"cos", 1, false},
        {"tan", 1, false},     {"asin", 1, false},    {"acos", 1, false},       {"atan", 1, false},
        {"exp", 1, false},     {"log", 1, false},     {"exp2", 1, false},       {"log2", 1, false},
        {"sqrt", 1, false},    {"inversesqrt", 1, false}, {"abs", 1, false},    {"sign", 1, false},
        {"floor", 1, false},   {"ceil", 1, false},    {"fract", 1, false},      {"atan", 2, false},
        {"pow", 2, false},     {"mod", 2, false},     {"min", 2, false},        {"max", 2, false},
        {"step", 2, false},    {"clamp", 3, false},   {"mix", 3, false},        {"smoothstep", 3, false},
        {"sinh", 1, true},     {"cosh", 1, true},     {"tanh", 1, true},        {"asinh", 1, true},
        {"acosh", 1, true},    {"atanh", 1, true},    {"trunc", 1, true},       {"round", 1, true},
        {"roundEven", 1, true}, {"mix", -3, true},
    };
    const int count = sizeof kList / sizeof kList[0];
    U u = kList[rng.Int(count)];
    while (u.es300 && !es300) u = kList[rng.Int(count)];
    const std::string name = u.name;
    const Ty s = Sc(B::kF);
    if (u.arity == 1) {
      NP x;
      if (name == "log" || name == "log2" || name == "sqrt" || name == "inversesqrt")
        x = Positive(t, d - 1, 0.25);
      else if (name == "asin" || name == "acos" || name == "atanh")
        x = Call("clamp", t, Args(Gen(t, d - 1), LitValue(s, -0.75), LitValue(s, 0.75)));
      else if (name == "acosh")
        x = Positive(t, d - 1, 1.125);
      else if (name == "exp" || name == "exp2" || name == "sinh" || name == "cosh" || name == "tan")
        x = Call("clamp", t, Args(Gen(t, d - 1), LitValue(s, -1.25), LitValue(s, 1.25)));
      else
        x = Gen(t, d - 1);
      return Call(u.name, t, Args(std::move(x)));
    }
    const bool scalarArg = t.Vector() && rng.Chance(40);
    if (u.arity == -3) {  // mix with a boolean selector
      return Call("mix", t, Args(Gen(t, d - 1), Gen(t, d - 1), Gen(t.Scalar() ? Sc(B::kB) : Ve(B::kB, t.rows), d - 1)));
    }
    if (u.arity == 2) {
      if (name == "pow")
        return Call("pow", t, Args(Positive(t, d - 1, 0.25), Call("clamp", t, Args(Gen(t, d - 1), LitValue(s, -2.0), LitValue(s, 2.0)))));
      if (name == "atan") return Call("atan", t, Args(Gen(t, d - 1), Gen(t, d - 1)));
      if (name == "step") return Call("step", t, Args(Gen(scalarArg ? s : t, d - 1), Gen(t, d - 1)));
      return Call(u.name, t, Args(Gen(t, d - 1), Gen(scalarArg ? s : t, d - 1)));
    }
    if (name == "smoothstep") {
      const Ty e = scalarArg ? s : t;
      return Call("smoothstep", t, Args(Gen(e, d - 1), Gen(e, d - 1), Gen(t, d - 1)));
    }
    if (name == "clamp") {
      const Ty e = scalarArg ? s : t;
      return Call("clamp", t, Args(Gen(t, d - 1), Gen(e, d - 1), Gen(e, d - 1)));
    }
    return Call("mix", t, Args(Gen(t, d - 1), Gen(t, d - 1), Gen(scalarArg ? s : t, d - 1)));
  }

  NP GenMatrix(const Ty& t, int d) {
    const int f = rng.Int(100);
    if (f < 15) {
      const int k = es300 ? rng.Range(2, 4) : t.cols;
      return Bin("*", t, Gen(Ma(k, t.rows), d - 1), Gen(Ma(t.cols, k), d - 1));
    }
    if (f < 25) return Bin(rng.Chance(50) ? "+" : "-", t, Gen(t, d - 1), Gen(t, d - 1));
    if (f < 33) {
      return rng.Chance(50) ? Bin("*", t, Gen(t, d - 1), Gen(Sc(B::kF), d - 1))
                            : Bin("*", t, Gen(Sc(B::kF), d - 1), Gen(t, d - 1));
    }
    if (f < 38) return Un("-", Gen(t, d - 1));
    if (f < 44) return Call("matrixCompMult", t, Args(Gen(t, d - 1), Gen(t, d - 1)));
    if (f < 60 && es300) {
      const int g = rng.Int(3);
      if (g == 0) return Call("transpose", t, Args(Gen(Ma(t.rows, t.cols), d - 1)));
      if (g == 1) return Call("outerProduct", t, Args(Gen(Ve(B::kF, t.rows), d - 1), Gen(Ve(B::kF, t.cols), d - 1)));
      if (t.cols == t.rows) return Call("inverse", t, Args(Gen(t, d - 1)));
    }
    if (f < 78) return Ctor(t, d);
    if (f < 84) return Ternary(t, d);
    return Leaf(t, d);
  }

  NP GenInt(const Ty& t, int d) {
    const int f = rng.Int(100);
    if (f < 25) {
      const char* ops[] = {"+", "-", "*", "/", "%"};
      const char* op = ops[rng.Int(es300 ? 5 : 4)];
      const bool scal = t.Vector() && rng.Chance(30);
      return Bin(op, t, Gen(t, d - 1), Gen(scal ? Sc(B::kI) : t, d - 1));
    }
    if (f < 31) return Un("-", Gen(t, d - 1));
    if (f < 37 && es300) return Un("~", Gen(t, d - 1));
    if (f < 50) return Ctor(t, d);
    if (f < 56) return Ternary(t, d);
    if (f < 70 && es300) {
      const char* names[] = {"abs", "sign", "min", "max", "clamp"};
      const int g = rng.Int(5);
      if (g < 2) return Call(names[g], t, Args(Gen(t, d - 1)));
      if (g < 4) return Call(names[g], t, Args(Gen(t, d - 1), Gen(rng.Chance(30) ? Sc(B::kI) : t, d - 1)));
      const Ty e = rng.Chance(40) ? Sc(B::kI) : t;
      return Call("clamp", t, Args(Gen(t, d - 1), Gen(e, d - 1), Gen(e, d - 1)));
    }
    if (f < 76 && funcs.size()) {
      NP c = UserCall(t, d);
      if (c) return c;
    }
    return Leaf(t, d);
  }

  NP GenUint(const Ty& t, int d) {
    const int f = rng.Int(100);
    if (f < 25) {
      const char* ops[] = {"+", "*", "/", "%"};
      return Bin(ops[rng.Int(4)], t, Gen(t, d - 1), Gen(t, d - 1));
    }
    if (f < 40) return Ctor(t, d);
    if (f < 48) return Ternary(t, d);
    if (f < 60) {
      const char* names[] = {"min", "max"};
      return Call(names[rng.Int(2)], t, Args(Gen(t, d - 1), Gen(t, d - 1)));
    }
    return Leaf(t, d);
  }

  NP GenBool(const Ty& t, int d) {
    if (ext && t.Scalar() && es300 && rng.Chance(8)) {
      // == and != of a structure with array members (the target compares
      // no arrays)
      const Ty w{B::kF, 1, 1, kStructWithArrays};
      usesStructWithArrays = true;
      auto side = [&]() { return rng.Chance(40) ? StructCtor(w.st, d - 1) : Gen(w, d - 1); };
      NP x = side();
      NP y = side();
      return Bin(rng.Chance(50) ? "==" : "!=", t, std::move(x), std::move(y));
    }
    const int f = rng.Int(100);
    if (t.Vector()) {
      if (f < 50) {
        const char* names[] = {"lessThan", "lessThanEqual", "greaterThan", "greaterThanEqual", "equal", "notEqual"};
        const B b = es300 ? static_cast<B>(rng.Int(3)) : static_cast<B>(rng.Int(2));
        return Call(names[rng.Int(6)], t, Args(Gen(Ve(b, t.rows), d - 1), Gen(Ve(b, t.rows), d - 1)));
      }
      if (f < 60) return Call("not", t, Args(Gen(t, d - 1)));
      if (f < 75) return Ctor(t, d);
      return Leaf(t, d);
    }
    if (f < 30) {
      const char* ops[] = {"<", "<=", ">", ">=", "==", "!="};
      const char* op = ops[rng.Int(6)];
      const B b = es300 ? static_cast<B>(rng.Int(3)) : static_cast<B>(rng.Int(2));
      return Bin(op, t, Gen(Sc(b), d - 1), Gen(Sc(b), d - 1));
    }
    if (f < 40) {
      // == and != of whole vectors, matrices and structures
      Ty w = RandomPlain(true);
      if (rng.Chance(25)) w = Ty{B::kF, 1, 1, rng.Int(2)};
      return Bin(rng.Chance(50) ? "==" : "!=", t, Gen(w, d - 1), Gen(w, d - 1));
    }
    if (f < 50) return Un("!", Gen(t, d - 1));
    if (f < 62) {
      const char* ops[] = {"&&", "||", "^^"};
      return Bin(ops[rng.Int(3)], t, Gen(t, d - 1), Gen(t, d - 1));
    }
    if (f < 70) return Call(rng.Chance(50) ? "any" : "all", t, Args(Gen(Ve(B::kB, rng.Range(2, 4)), d - 1)));
    if (f < 74) return Ternary(t, d);
    return Leaf(t, d);
  }

  // A condition: often the negation of a comparison.
  NP Cond(int d) {
    if (rng.Chance(60)) {
      const char* ops[] = {"<", "<=", ">", ">=", "==", "!="};
      const B b = rng.Chance(30) ? B::kI : B::kF;
      NP c = Bin(ops[rng.Int(6)], Sc(B::kB), Gen(Sc(b), d + 1), Gen(Sc(b), d + 1));
      return rng.Chance(50) ? Un("!", std::move(c)) : std::move(c);
    }
    return GenBool(Sc(B::kB), d + 1);
  }

  // ------------------------------------------------------------ statements

  // An l-value of a writable variable with type t (a whole variable, an
  // element, a member or a swizzle with distinct components).
  NP LValue(const Ty& t) {
    std::vector<int> cands;
    for (int v : scope)
      if (vars[v].writable && Reaches(vars[v].t, t)) cands.push_back(v);
    if (cands.empty()) return nullptr;
    const int v = cands[rng.Int(static_cast<int>(cands.size()))];
    NP x = MakeNode(K::kVar, vars[v].t);
    x->id = v;
    return Writable(Access(std::move(x), t, 1, 3), t);
  }
  // An access made fit for a write (distinct swizzle components), or null.
  NP Writable(NP n, const Ty& t) {
    if (!n || !(n->t == t)) return nullptr;
    // writes need distinct swizzle components
    for (Node* p = n.get(); p; p = p->a.empty() ? nullptr : p->a[0].get()) {
      if (p->k == K::kSwz) {
        const int m = p->a[0]->t.rows;
        if (static_cast<int>(p->sw.size()) > m) return nullptr;
        std::vector<int> perm;
        for (int i = 0; i < m; ++i) perm.push_back(i);
        for (int i = m - 1; i > 0; --i) std::swap(perm[i], perm[rng.Int(i + 1)]);
        for (size_t i = 0; i < p->sw.size(); ++i) p->sw[i] = perm[i];
      }
    }
    return n;
  }

  // ------------------------------------------------------------ later constructs

  // A lookup of the sampler (any coordinates: every lookup returns the
  // unit's colour), swizzled to t.
  NP Texture(const Ty& t, int d) {
    NP v = MakeNode(K::kVar, Sc(B::kF));
    v->id = sampler;
    NP c = Call(es300 ? "texture" : "texture2D", Ve(B::kF, 4), Args(std::move(v), Gen(Ve(B::kF, 2), d - 1)));
    if (t == Ve(B::kF, 4)) return c;
    NP sw = MakeNode(K::kSwz, t);
    for (int i = 0; i < t.rows; ++i) sw->sw.push_back(rng.Int(4));
    sw->a.push_back(std::move(c));
    return sw;
  }

  // ------------------------------------------------------------ lookups and operators

  // A construct of the lookups-and-operators generation for a value of type
  // t (a lookup, a ++ or -- of a spare, modf, the sequence operator,
  // .length(), a built-in form met nowhere else), or null.
  NP LookExpr(const Ty& t, int d) {
    if (!t.Plain()) return nullptr;
    const int f = look.Int(100);
    if (f < 5 && t.b == B::kF && !t.Matrix() && !samplers.empty()) return Lookup(t, d);
    if (f < 8 && t.b != B::kB)
      if (NP s = SpareStep(t)) return s;
    if (f < 10 && es300 && t.b == B::kF && !t.Matrix())
      if (NP m = Modf(t, d)) return m;
    if (f < 12) return Sequence(t, d);
    if (f < 14 && es300 && t == Sc(B::kI))
      if (NP l = Length()) return l;
    if (f < 17) return MoreBuiltins(t, d);
    return nullptr;
  }

  // A lookup of one of the samplers, in a form the stage and version have,
  // swizzled to t: every lookup of a unit returns its colour, so the
  // coordinates, lod, gradients and bias are any values.
  NP Lookup(const Ty& t, int d) {
    const Sampler& s = samplers[look.Int(static_cast<int>(samplers.size()))];
    const bool cube = s.dim == 6;
    const int n = s.dim == 2 ? 2 : 3;  // coordinates (and gradients, offsets)
    const bool fragment = !vertexBody;
    NP v = MakeNode(K::kVar, Sc(B::kF));
    v->id = s.var;
    std::vector<NP> a;
    a.push_back(std::move(v));
    auto value = [&](int k) { return Gen(k == 1 ? Sc(B::kF) : Ve(B::kF, k), d - 1); };
    std::string name;
    if (!es300) {
      // texture2D, texture2DProj, textureCube; with a bias in the fragment
      // stage, their Lod forms in the vertex stage
      const bool proj = !cube && look.Chance(40);
      name = cube ? "textureCube" : proj ? "texture2DProj" : "texture2D";
      a.push_back(value(proj ? look.Range(3, 4) : n));
      if (!fragment && look.Chance(50)) {
        name += "Lod";
        a.push_back(value(1));
      } else if (fragment && look.Chance(30)) {
        a.push_back(value(1));
      }
    } else {
      const bool proj = !cube && look.Chance(35);
      const int kind = look.Int(3);  // plain, Lod, Grad
      const bool offset = !cube && look.Chance(35);
      name = std::string("texture") + (proj ? "Proj" : "") + (kind == 1 ? "Lod" : kind == 2 ? "Grad" : "") +
             (offset ? "Offset" : "");
      a.push_back(value(proj ? (n == 2 && look.Chance(50) ? 3 : 4) : n));
      if (kind == 1) a.push_back(value(1));
      if (kind == 2) {
        a.push_back(value(n));
        a.push_back(value(n));
      }
      if (offset) {
        NP o = MakeNode(K::kLit, Ve(B::kI, n));
        for (int i = 0; i < n; ++i) o->lit.push_back(look.Range(-8, 7));
        a.push_back(std::move(o));
      }
      if (kind == 0 && fragment && look.Chance(30)) a.push_back(value(1));  // a bias
    }
    NP c = Call("", Ve(B::kF, 4), std::move(a));
    c->op = name;
    if (t == Ve(B::kF, 4)) return c;
    NP sw = MakeNode(K::kSwz, t);
    for (int i = 0; i < t.rows; ++i) sw->sw.push_back(look.Int(4));
    sw->a.push_back(std::move(c));
    return sw;
  }

  NP Step(NP lv) {
    NP n = MakeNode(K::kStep, lv->t, lv->t.b == B::kU || look.Chance(50) ? "++" : "--");
    n->id = look.Int(2);  // after (x++) or before (++x)
    n->a.push_back(std::move(lv));
    return n;
  }
  // A type of a part of t that ++ and -- take.
  Ty StepType(const Ty& t) {
    if (t.st == 0) return Sc(B::kF);
    if (t.st >= 0) return Sc(B::kI);
    const Ty e = t.Elem();
    return look.Chance(50) ? e : Sc(e.b);
  }
  // The part of type t of spare v, for a write (null when it has none).
  NP SparePart(int v, const Ty& t) {
    NP x = MakeNode(K::kVar, vars[v].t);
    x->id = v;
    return Writable(Access(std::move(x), t, 0, 3), t);
  }
  int PickSpare(const Ty& t) {
    std::vector<int> ok;
    for (int v : spares)
      if (Reaches(vars[v].t, t)) ok.push_back(v);
    if (ok.empty()) return -1;
    const int v = ok[look.Int(static_cast<int>(ok.size()))];
    spares.erase(std::find(spares.begin(), spares.end(), v));
    return v;
  }
  // ++ or -- of a part of a spare (a variable, a component, an element, a
  // member).
  NP SpareStep(const Ty& t) {
    const int v = PickSpare(t);
    if (v < 0) return nullptr;
    NP lv = SparePart(v, t);
    return lv ? Step(std::move(lv)) : nullptr;
  }
  // modf(x, part of a spare).
  NP Modf(const Ty& t, int d) {
    const int v = PickSpare(t);
    if (v < 0) return nullptr;
    NP lv = SparePart(v, t);
    if (!lv) return nullptr;
    NP x = Gen(t, d - 1);
    return Call("modf", t, Args(std::move(x), std::move(lv)));
  }
  // (a, b): a often steps a spare, which b then reads.
  NP Sequence(const Ty& t, int d) {
    NP n = MakeNode(K::kSeq, t);
    int stepped = -1;
    if (!spares.empty() && look.Chance(60)) {
      const int v = spares[look.Int(static_cast<int>(spares.size()))];
      NP lv = SparePart(v, StepType(vars[v].t));
      if (lv) {
        spares.erase(std::find(spares.begin(), spares.end(), v));
        n->a.push_back(Step(std::move(lv)));
        stepped = v;
      }
    }
    if (n->a.empty()) {
      const Ty left[] = {Sc(B::kF), Ve(B::kF, 2), Sc(B::kI), Ve(B::kF, 4)};
      n->a.push_back(Gen(left[look.Int(4)], d - 1));
    }
    if (stepped >= 0) scope.push_back(stepped);
    n->a.push_back(Gen(t, d - 1));
    if (stepped >= 0) scope.erase(std::find(scope.begin(), scope.end(), stepped));
    return n;
  }
  // .length() of an array in scope, or of an array member.
  NP Length() {
    std::vector<int> ok;
    for (int v : scope)
      if (vars[v].t.arr || vars[v].t.st == kStructWithArrays) ok.push_back(v);
    if (ok.empty()) return nullptr;
    const int v = ok[look.Int(static_cast<int>(ok.size()))];
    NP x = MakeNode(K::kVar, vars[v].t);
    x->id = v;
    if (!vars[v].t.arr) {
      const int m = look.Chance(50) ? 0 : 2;
      NP f = MakeNode(K::kField, Members(kStructWithArrays)[m].t, Members(kStructWithArrays)[m].name);
      f->id = m;
      f->a.push_back(std::move(x));
      x = std::move(f);
    }
    NP n = MakeNode(K::kLen, Sc(B::kI));
    n->a.push_back(std::move(x));
    return n;
  }
  // The forms of built-ins the other generations leave out: clamp of
  // unsigned values, min and max of a uvec and a uint, equal and notEqual
  // of bvecs, the geometric built-ins of a float.
  NP MoreBuiltins(const Ty& t, int d) {
    if (t.b == B::kU) {
      if (look.Chance(50)) {
        const Ty e = t.Vector() && look.Chance(50) ? Sc(B::kU) : t;
        const int lo = look.Range(0, 4);
        return Call("clamp", t, Args(Gen(t, d - 1), LitValue(e, lo), LitValue(e, lo + look.Range(0, 3))));
      }
      if (t.Vector()) return Call(look.Chance(50) ? "min" : "max", t, Args(Gen(t, d - 1), Gen(Sc(B::kU), d - 1)));
      return nullptr;
    }
    if (t.b == B::kB && t.Vector()) return Call(look.Chance(50) ? "equal" : "notEqual", t, Args(Gen(t, d - 1), Gen(t, d - 1)));
    if (t == Sc(B::kF)) {
      const char* names[] = {"length", "distance", "dot", "normalize", "reflect", "faceforward"};
      const int g = look.Int(6);
      if (g == 0 || g == 3) return Call(names[g], t, Args(Gen(t, d - 1)));
      if (g == 5) return Call(names[g], t, Args(Gen(t, d - 1), Gen(t, d - 1), Gen(t, d - 1)));
      return Call(names[g], t, Args(Gen(t, d - 1), Gen(t, d - 1)));
    }
    return nullptr;
  }

  // A fresh local with an initialiser (a scalar, a vector, an array in ES
  // 3.00, a structure), declared into `out`; in no scope yet.
  int DeclareSpare(std::vector<St>& out, int d) {
    Ty t;
    const int f = look.Int(100);
    if (f < 30) t = Sc(B::kF);
    else if (f < 50) t = Ve(B::kF, look.Range(2, 4));
    else if (f < 65) t = Sc(B::kI);
    else if (f < 75) t = Ve(B::kI, look.Range(2, 4));
    else if (f < 85 && es300) t = look.Chance(40) ? Sc(B::kU) : Ty{look.Chance(50) ? B::kF : B::kI, 1, 1, -1, look.Range(2, 3)};
    else t = Ty{B::kF, 1, 1, look.Int(2)};
    St s;
    s.k = SK::kDecl;
    s.rhs = t.arr ? ArrayCtor(t, d) : t.st >= 0 ? StructCtor(t.st, d) : Gen(t, d);
    Var v;
    v.name = NewName("x");
    v.t = t;
    v.kind = VK::kLocal;
    v.writable = true;
    vars.push_back(v);
    s.var = static_cast<int>(vars.size()) - 1;
    out.push_back(std::move(s));
    return static_cast<int>(vars.size()) - 1;
  }

  // A statement of this generation: a spare declared for the statement
  // that follows, or ++ or -- of an l-value as a statement; false for none.
  bool LookStatement(std::vector<St>& out, int d) {
    const int f = look.Int(100);
    if (f < 18) {
      const int v = DeclareSpare(out, d);
      spares.push_back(v);
      Statement(out, d);
      const auto left = std::find(spares.begin(), spares.end(), v);
      if (left != spares.end()) spares.erase(left);
      scope.push_back(v);
      return true;
    }
    if (f < 26) {
      const int n = look.Range(1, 4);
      const B b = look.Chance(60) ? B::kF : B::kI;
      NP lv = LValue(n == 1 ? Sc(b) : Ve(b, n));
      if (!lv) return false;
      St s;
      s.k = SK::kExpr;
      s.rhs = Step(std::move(lv));
      out.push_back(std::move(s));
      return true;
    }
    return false;
  }

  // A for loop of this generation: counting down, or stepping a local of
  // its own after the counter (i++, j--).
  void LookLoop(std::vector<St>& out, St& s, int d) {
    s.down = look.Chance(30);
    if (!look.Chance(35)) return;
    const int v = DeclareSpare(out, d);
    NP lv = SparePart(v, StepType(vars[v].t));
    if (lv) s.step = Step(std::move(lv));
    scope.push_back(v);
  }

  // A return from main (which runs the input sums and writes its results
  // first) or from the helper being made (with a value of its type).
  St Return() {
    St r;
    r.k = SK::kReturn;
    r.labels = {inFunc};
    if (inFunc < 0) {
      r.body = InputSums();
    } else if (!funcs[inFunc].isVoid) {
      r.rhs = Gen(funcs[inFunc].ret, 2);
    }
    return r;
  }

  bool ExtStatement(std::vector<St>& out, int d) {
    const int f = rng.Int(100);
    if (f < 12 && d > 0) {
      // a return under an if (main runs the input sums and writes its
      // results first)
      St s;
      s.k = SK::kIf;
      s.cond = Cond(d - 1);
      if (rng.Chance(40)) Block(s.body, 1, d - 1);
      s.body.push_back(Return());
      if (rng.Chance(30)) Block(s.other, 1, d - 1);
      out.push_back(std::move(s));
      return true;
    }
    if (f < 24) {
      // a structure with array members or an array of structures, then a
      // write to an element or member of it
      Ty t = es300 && rng.Chance(50) ? Ty{B::kF, 1, 1, kStructWithArrays, rng.Chance(30) ? 2 : 0}
                                     : Ty{B::kF, 1, 1, rng.Int(2), 2};
      usesStructWithArrays = usesStructWithArrays || t.st == kStructWithArrays;
      St s;
      s.k = SK::kDecl;
      const int v = AddVar(NewName("x"), t, VK::kLocal, true);
      s.var = v;
      if (es300) s.rhs = t.arr ? ArrayCtor(t, d) : StructCtor(t.st, d);
      out.push_back(std::move(s));
      scope.push_back(v);
      const int writes = es300 ? rng.Range(0, 2) : t.arr;
      for (int i = 0; i < writes; ++i) {
        St w;
        w.k = SK::kAssign;
        w.op = "=";
        NP x = MakeNode(K::kVar, t);
        x->id = v;
        if (!es300) {
          // ES 1.00: each element written whole
          w.lhs = MakeNode(K::kIdx, t.Elem());
          w.lhs->a.push_back(std::move(x));
          w.lhs->a.push_back(LitValue(Sc(B::kI), i));
          w.rhs = StructCtor(t.st, d);
          out.push_back(std::move(w));
          continue;
        }
        std::vector<Ty> parts = {t.Elem()};
        for (const Member& m : Members(t.st)) parts.push_back(m.t.Elem()), parts.push_back(m.t);
        const Ty want = parts[rng.Int(static_cast<int>(parts.size()))];
        w.lhs = Writable(Access(std::move(x), want, d, 4), want);
        if (!w.lhs) continue;
        w.rhs = want.arr ? ArrayCtor(want, d) : want.st >= 0 ? StructCtor(want.st, d) : Gen(want, d);
        out.push_back(std::move(w));
      }
      return true;
    }
    return false;
  }

  // Every input added into r (a varying the fragment stage leaves dead is
  // dropped by the link), unless the program keeps that shape.
  std::vector<St> InputSums() const {
    std::vector<St> sums;
    for (int v = 0; allLive && v < static_cast<int>(vars.size()); ++v) {
      if (vars[v].kind != VK::kInput) continue;
      St s;
      s.k = SK::kAssign;
      s.op = "+=";
      s.lhs = MakeNode(K::kSwz, Sc(B::kF));
      s.lhs->sw = {v % 4};
      NP r = MakeNode(K::kVar, Ve(B::kF, 4));
      r->id = rVar;
      s.lhs->a.push_back(std::move(r));
      NP x = MakeNode(K::kVar, vars[v].t);
      x->id = v;
      if (vars[v].t.Scalar()) {
        s.rhs = std::move(x);
      } else {
        s.rhs = MakeNode(K::kSwz, Sc(B::kF));
        s.rhs->sw = {0};
        s.rhs->a.push_back(std::move(x));
      }
      sums.push_back(std::move(s));
    }
    return sums;
  }

  void Block(std::vector<St>& out, int count, int d) {
    const size_t mark = scope.size();
    for (int i = 0; i < count && nodes < 220; ++i) Statement(out, d);
    scope.resize(mark);
  }

  void Statement(std::vector<St>& out, int d) {
    if (lookups && LookStatement(out, d)) return;
    if (ext && ExtStatement(out, d)) return;
    const int f = rng.Int(100);
    const int flow = W(15, 45, 15, 15, 15);
    if (f < 22) {
      St s;
      s.k = SK::kDecl;
      Ty t = RandomPlain(true);
      if (W(0, 0, 1, 0, 0) && rng.Chance(40)) {
        t = rng.Chance(50) ? Ty{B::kF, 1, 1, rng.Int(2)} : RandomPlain(true);
        if (es300 || t.st >= 0 || rng.Chance(50)) t.arr = rng.Chance(50) ? rng.Range(2, 3) : 0;
      }
      if (W(0, 0, 0, 0, 1) && rng.Chance(60)) t = rng.Chance(50) ? Sc(B::kI) : Ve(B::kI, rng.Range(2, 4));
      if (!t.arr || es300) s.rhs = t.arr ? ArrayCtor(t, d) : Gen(t, d);
      s.var = AddVar(NewName("x"), t, VK::kLocal, true);
      if (!s.rhs) {
        // ES 1.00 arrays: declared, then each element written
        out.push_back(std::move(s));
        scope.push_back(static_cast<int>(vars.size()) - 1);
        for (int i = 0; i < t.arr; ++i) {
          St w;
          w.k = SK::kAssign;
          w.op = "=";
          NP x = MakeNode(K::kVar, t);
          x->id = static_cast<int>(vars.size()) - 1;
          w.lhs = MakeNode(K::kIdx, t.Elem());
          w.lhs->a.push_back(std::move(x));
          w.lhs->a.push_back(LitValue(Sc(B::kI), i));
          w.rhs = Gen(t.Elem(), d);
          out.push_back(std::move(w));
        }
        return;
      }
      out.push_back(std::move(s));
      scope.push_back(static_cast<int>(vars.size()) - 1);
      return;
    }
    if (f < 22 + 30) {
      Ty t = RandomPlain(true);
      NP lhs = LValue(t);
      if (!lhs) {
        t = Ve(B::kF, 4);
        lhs = LValue(t);
      }
      if (!lhs) return;
      St s;
      s.k = SK::kAssign;
      s.op = "=";
      const int g = rng.Int(100);
      if (g < 40 && t.b != B::kB) {
        const char* ops[] = {"+=", "-=", "*="};
        s.op = ops[rng.Int(3)];
        if (t.b == B::kU && s.op == "-=") s.op = "+=";
      }
      if (s.op == "*=" && t.Vector() && t.b == B::kF && rng.Chance(40)) {
        s.rhs = Gen(Ma(t.rows, t.rows), d);  // v *= m
      } else if (s.op == "*=" && t.Matrix() && t.cols == t.rows && rng.Chance(50)) {
        s.rhs = Gen(t, d);
      } else if (s.op != "=" && !t.Scalar() && !t.Matrix() && rng.Chance(30)) {
        s.rhs = Gen(Sc(t.b), d);
      } else if (s.op == "*=" && t.Matrix()) {
        s.rhs = Gen(Sc(B::kF), d);
      } else {
        s.rhs = Gen(t, d);
      }
      s.lhs = std::move(lhs);
      out.push_back(std::move(s));
      return;
    }
    if (f < 52 + flow / 2 && d > 0) {
      St s;
      s.k = SK::kIf;
      s.cond = Cond(d - 1);
      Block(s.body, rng.Range(1, 2), d - 1);
      if (rng.Chance(50)) Block(s.other, rng.Range(1, 2), d - 1);
      out.push_back(std::move(s));
      return;
    }
    if (f < 52 + flow && d > 0 && loopDepth < 2) {
      Loop(out, d);
      return;
    }
    if (f < 52 + flow + 8 && loopDepth > 0 && !inSwitch) {
      St s;
      s.k = SK::kIf;
      s.cond = Cond(d - 1);
      St j;
      j.k = rng.Chance(50) ? SK::kBreak : SK::kContinue;
      s.body.push_back(std::move(j));
      out.push_back(std::move(s));
      return;
    }
    if (f < 52 + flow + 12 && !vertexBody && inFunc < 0) {
      St s;
      s.k = SK::kIf;
      s.cond = Cond(d - 1);
      St j;
      j.k = SK::kDiscard;
      s.body.push_back(std::move(j));
      out.push_back(std::move(s));
      return;
    }
    if (f < 52 + flow + 18 && es300 && !inSwitch && d > 0) {
      Switch(out, d);
      return;
    }
    if (inFunc < 0 && !funcs.empty() && rng.Chance(W(20, 20, 20, 70, 20))) {
      CallStatement(out, d);
      return;
    }
    // a plain assignment to r
    St s;
    s.k = SK::kAssign;
    s.op = rng.Chance(50) ? "+=" : "=";
    s.lhs = MakeNode(K::kVar, vars[rVar].t);
    s.lhs->id = rVar;
    if (inFunc >= 0) {
      s.lhs = LValue(Sc(B::kF));
      if (!s.lhs) return;
      s.rhs = Gen(Sc(B::kF), d);
    } else {
      s.rhs = Gen(Ve(B::kF, 4), d);
    }
    out.push_back(std::move(s));
  }

  // v[index] = rhs, for the array variable v of type t.
  static St ElementWrite(int v, const Ty& t, NP index, NP rhs) {
    St w;
    w.k = SK::kAssign;
    w.op = "=";
    NP x = MakeNode(K::kVar, t);
    x->id = v;
    w.lhs = MakeNode(K::kIdx, t.Elem());
    w.lhs->a.push_back(std::move(x));
    w.lhs->a.push_back(std::move(index));
    w.rhs = std::move(rhs);
    return w;
  }

  NP ArrayCtor(const Ty& t, int d) {
    NP n = MakeNode(K::kCtor, t);
    for (int i = 0; i < t.arr; ++i) n->a.push_back(t.st >= 0 ? StructCtor(t.st, d) : Gen(t.Elem(), d));
    return n;
  }
  NP StructCtor(int st, int d) {
    NP n = MakeNode(K::kCtor, Ty{B::kF, 1, 1, st});
    for (const Member& m : Members(st))
      n->a.push_back(m.t.arr ? ArrayCtor(m.t, d - 1) : m.t.st >= 0 ? StructCtor(m.t.st, d - 1) : Gen(m.t, d - 1));
    return n;
  }

  // An int constant expression of value k: a const int in scope, moved to
  // k by a literal (a literal when no const int is in scope).
  NP ConstInt(int k, const char* shape) {
    std::vector<int> cs;
    for (int v : scope)
      if (vars[v].isConst && vars[v].t == Sc(B::kI) && store.size() > static_cast<size_t>(v) && store[v].v.size() == 1)
        cs.push_back(v);
    if (cs.empty()) return LitValue(Sc(B::kI), k);
    constShapes.insert(shape);
    NP x = MakeNode(K::kVar, Sc(B::kI));
    x->id = cs[rng.Int(static_cast<int>(cs.size()))];
    const int off = k - static_cast<int>(store[x->id].v[0]);
    if (off == 0) return x;
    if (rng.Chance(50)) return Bin("+", Sc(B::kI), std::move(x), LitValue(Sc(B::kI), off));
    return Bin("-", Sc(B::kI), std::move(x), LitValue(Sc(B::kI), -off));
  }

  NP Bound() {
    if (constants && rng.Chance(35)) {
      const int trips[] = {0, 1, 2, 3, 5};
      return ConstInt(trips[rng.Int(5)], "const-loop-bound");
    }
    std::vector<int> us;
    for (int v : scope)
      if (vars[v].name.rfind("u_n", 0) == 0) us.push_back(v);
    if (!us.empty() && rng.Chance(50)) {
      NP x = MakeNode(K::kVar, Sc(B::kI));
      x->id = us[rng.Int(static_cast<int>(us.size()))];
      return x;
    }
    const int trips[] = {0, 1, 2, 3, 5};
    return LitValue(Sc(B::kI), trips[rng.Int(5)]);
  }

  void Loop(std::vector<St>& out, int d) {
    if (loopShapes && rng.Chance(70)) {
      ShapedLoop(out, d);
      return;
    }
    St s;
    const int g = rng.Int(3);
    s.k = g == 0 ? SK::kFor : g == 1 ? SK::kWhile : SK::kDo;
    s.bound = Bound();
    s.var = AddVar(NewName(g == 0 ? "i" : g == 1 ? "w" : "k"), Sc(B::kI), VK::kCounter, false);
    if (lookups && s.k == SK::kFor) LookLoop(out, s, d);
    ++loopDepth;
    const size_t mark = scope.size();
    scope.push_back(s.var);
    Block(s.body, rng.Range(1, 3), d - 1);
    scope.resize(mark);
    --loopDepth;
    out.push_back(std::move(s));
  }

  // Statements added at the end of helper f see the uniforms of `base`, the
  // globals (written only by a helper no expression calls), the built-ins
  // and the parameters.
  void EnterHelper(int f, const std::vector<int>& base) {
    const Func& fn = funcs[f];
    bool allIn = true;
    for (const auto& q : fn.params) allIn = allIn && q.second == PQ::kIn;
    scope.clear();
    for (int v : base)
      if (vars[v].kind == VK::kUniform) scope.push_back(v);
    for (int v : globals) scope.push_back(v), vars[v].writable = fn.isVoid || !allIn;
    for (int v : builtins) scope.push_back(v);
    for (const auto& q : fn.params) scope.push_back(q.first);
    inFunc = f;
  }
  void LeaveHelper() {
    inFunc = -1;
    for (int v : globals) vars[v].writable = true;
  }

  // ------------------------------------------------------------ loop shapes

  NP VarNode(int v) {
    NP x = MakeNode(K::kVar, vars[v].t);
    x->id = v;
    return x;
  }
  // The value of a bound or start the generator knows (literals, uniforms,
  // their sums and products); false for one that reads a counter.
  bool Known(const Node& n, double& x) const {
    if (n.k == K::kLit) return x = n.lit[0], true;
    if (n.k == K::kVar) return vars[n.id].kind == VK::kUniform && (x = store[n.id].v[0], true);
    double a, b;
    if (n.k != K::kBin || !Known(*n.a[0], a) || !Known(*n.a[1], b)) return false;
    x = n.op == "+" ? a + b : n.op == "-" ? a - b : a * b;
    return true;
  }
  // An int start or bound near `want`: a literal, or in ES 3.00 now and then
  // an expression of the uniforms u_n (0 to 5) and u_k (0 or 1), or an
  // enclosing loop's counter.
  NP LoopEnd(int want, const std::vector<int>& counters) {
    const int f = rng.Int(100);
    if (!es300 || f < 45) return LitValue(Sc(B::kI), want);
    auto uniformNamed = [&](const char* name) {
      for (int v : scope)
        if (vars[v].name == name) return v;
      return -1;
    };
    const int un = uniformNamed("u_n"), uk = uniformNamed("u_k");
    if (f < 60 && !counters.empty()) {
      NP c = VarNode(counters[rng.Int(static_cast<int>(counters.size()))]);
      const int k = rng.Range(-1, 1);
      if (k == 0) return c;
      return Bin(k > 0 ? "+" : "-", Sc(B::kI), std::move(c), LitValue(Sc(B::kI), 1));
    }
    const int u = f < 80 ? un : uk;
    if (u < 0) return LitValue(Sc(B::kI), want);
    const int g = rng.Int(3);
    if (g == 0) return VarNode(u);
    if (g == 1) return Bin("*", Sc(B::kI), LitValue(Sc(B::kI), 2), VarNode(u));
    const int k = rng.Range(1, 3);
    return Bin(rng.Chance(70) ? "+" : "-", Sc(B::kI), VarNode(u), LitValue(Sc(B::kI), k));
  }

  // The statements every trip of a shaped loop holds besides the random
  // ones: the counter read as an index, jumps under a condition on it.
  void ShapedBody(St& s, int counter, int lo, int hi, double scale, int d) {
    const Node* bound = s.bound.get();
    ++loopDepth;
    const size_t mark = scope.size();
    scope.push_back(counter);
    // a third of the loops hold nothing but what reads the counter, as the
    // loops over arrays real shaders write do
    const bool plain = rng.Chance(33);
    if (!plain) Block(s.body, rng.Range(1, 3), d - 1);
    if (plain || rng.Chance(40)) CounterArithmetic(s.body, counter);
    if (hi >= lo && (plain || rng.Chance(60))) CounterIndexed(s.body, counter, lo, hi, scale);
    if (rng.Chance(35)) {
      // if (i == c) break; / continue; / return
      St j;
      j.k = SK::kIf;
      const double at = hi >= lo ? lo + rng.Int(hi - lo + 1) : 0;
      const char* ops[] = {"==", ">=", "<", "!="};
      const bool flt = vars[counter].t.b == B::kF;
      NP than = LitValue(vars[counter].t, flt ? at / scale : at);
      if (bound && bound->t == vars[counter].t && rng.Chance(35)) {
        // against the loop's own bound, which its exit test reads too
        than = Clone(*bound);
        const Ty t = than->t;
        if (rng.Chance(50)) than = Bin("-", t, std::move(than), LitValue(t, 1));
      }
      j.cond = Bin(ops[rng.Int(4)], Sc(B::kB), VarNode(counter), std::move(than));
      const int g = rng.Int(10);
      St jump;
      jump.k = g < 4 ? SK::kBreak : SK::kContinue;
      j.body.push_back(g < 8 ? std::move(jump) : Return());
      const int at2 = rng.Int(static_cast<int>(s.body.size()) + 1);
      s.body.insert(s.body.begin() + at2, std::move(j));
    }
    scope.resize(mark);
    --loopDepth;
  }

  // The counter in arithmetic, converted: r.x += float(i) * 0.5, or for a
  // float counter r.x += t * 2.0 (in a helper: a writable float).
  void CounterArithmetic(std::vector<St>& out, int counter) {
    NP v = VarNode(counter);
    if (v->t.b == B::kI) {
      if (rng.Chance(40)) v = Bin(rng.Chance(50) ? "-" : "+", Sc(B::kI), Bin("*", Sc(B::kI), std::move(v), LitValue(Sc(B::kI), 2)),
                                  LitValue(Sc(B::kI), 1));
      NP c = MakeNode(K::kCtor, Sc(B::kF));
      c->a.push_back(std::move(v));
      v = std::move(c);
    }
    St a;
    a.k = SK::kAssign;
    a.op = rng.Chance(70) ? "+=" : "-=";
    a.rhs = Bin("*", Sc(B::kF), std::move(v), LitValue(Sc(B::kF), rng.Chance(50) ? 0.5 : 2.0));
    if (inFunc >= 0) {
      a.lhs = LValue(Sc(B::kF));
      if (!a.lhs) return;
    } else {
      a.lhs = MakeNode(K::kSwz, Sc(B::kF));
      a.lhs->sw = {rng.Int(4)};
      a.lhs->a.push_back(VarNode(rVar));
    }
    out.push_back(std::move(a));
  }

  // A read of an array, matrix or vector in scope at the counter (int
  // values lo..hi; a float counter scaled by `scale` to them), moved into
  // the index range by a constant, added into r (or a writable float in a
  // helper).
  void CounterIndexed(std::vector<St>& out, int counter, int lo, int hi, double scale) {
    std::vector<std::pair<int, int>> cands;  // variable, length
    for (int v : scope) {
      const Ty& t = vars[v].t;
      const int n = t.arr ? t.arr : t.Matrix() ? t.cols : t.Vector() ? t.rows : 0;
      if (n >= hi - lo + 1 && vars[v].kind != VK::kBuiltin && vars[v].kind != VK::kSampler &&
          (t.arr || t.b != B::kB))
        cands.push_back({v, n});
    }
    if (cands.empty()) return;
    std::vector<std::pair<int, int>> uniformArrays;
    for (const auto& c : cands)
      if (vars[c.first].kind == VK::kUniform && vars[c.first].t.arr) uniformArrays.push_back(c);
    // uniform arrays first: their reads at the counter are the ones the
    // target addresses relative to its loop counter
    const std::vector<std::pair<int, int>>& from = !uniformArrays.empty() && rng.Chance(60) ? uniformArrays : cands;
    const auto [v, n] = from[rng.Int(static_cast<int>(from.size()))];
    const int shift = -lo + rng.Int(n - (hi - lo));  // lo + shift >= 0, hi + shift < n
    NP i = VarNode(counter);
    if (vars[counter].t.b == B::kF) {
      NP c = MakeNode(K::kCtor, Sc(B::kI));
      c->a.push_back(Bin("*", Sc(B::kF), std::move(i), LitValue(Sc(B::kF), scale)));
      i = std::move(c);
    }
    if (shift != 0) i = Bin(shift > 0 ? "+" : "-", Sc(B::kI), std::move(i), LitValue(Sc(B::kI), std::abs(shift)));
    const Ty& t = vars[v].t;
    NP e = MakeNode(K::kIdx, t.arr ? t.Elem() : t.Matrix() ? Ve(B::kF, t.rows) : Sc(t.b));
    e->a.push_back(VarNode(v));
    e->a.push_back(std::move(i));
    // down to a float scalar or vector
    if (e->t.st >= 0 || e->t.Matrix()) {
      const Ty want = rng.Chance(50) ? Sc(B::kF) : Ve(B::kF, 2);
      if (!Reaches(e->t, want)) return;
      e = Access(std::move(e), want, 1, 3);
      if (!e || !(e->t == want)) return;
    }
    if (e->t.b != B::kF) {
      NP c = MakeNode(K::kCtor, Ve(B::kF, e->t.rows));
      if (e->t.rows == 1) c->t = Sc(B::kF);
      c->a.push_back(std::move(e));
      e = std::move(c);
    }
    St a;
    a.k = SK::kAssign;
    a.op = "+=";
    if (inFunc >= 0) {
      a.lhs = LValue(e->t);
      if (!a.lhs) return;
    } else {
      NP r = MakeNode(K::kSwz, e->t);
      const int first = rng.Int(5 - e->t.rows);
      for (int c = 0; c < e->t.rows; ++c) r->sw.push_back(first + c);
      r->a.push_back(VarNode(rVar));
      a.lhs = std::move(r);
    }
    a.rhs = std::move(e);
    out.push_back(std::move(a));
  }

  void ShapedLoop(std::vector<St>& out, int d) {
    const int f = rng.Int(100);
    if (f < 15) {
      CappedFor(out, d);
    } else if (f < 60) {
      ShapedFor(out, d);
    } else {
      ShapedWhile(out, d);
    }
  }

  // The ES 1.00 idiom for a run-time trip count: a constant bound far above
  // it and a break at the count, for (int i = 0; i < 32; i++) { if (i >= u_n)
  // break; ... }.
  void CappedFor(std::vector<St>& out, int d) {
    St s;
    s.k = SK::kFor;
    s.shape = std::make_unique<LoopShape>();
    LoopShape& l = *s.shape;
    const int start = rng.Chance(70) ? 0 : rng.Range(-2, 2);
    const int caps[] = {8, 16, 32, 64};
    s.var = AddVar(NewName("i"), Sc(B::kI), VK::kLocal, false);
    St decl;
    decl.k = SK::kDecl;
    decl.var = s.var;
    decl.rhs = LitValue(Sc(B::kI), start);
    l.init.push_back(std::move(decl));
    s.bound = LitValue(Sc(B::kI), caps[rng.Int(4)]);
    l.cond = Bin("<", Sc(B::kB), VarNode(s.var), Clone(*s.bound));
    l.step.k = SK::kAssign;
    l.step.op = "+=";
    l.step.lhs = VarNode(s.var);
    l.step.rhs = LitValue(Sc(B::kI), 1);
    l.form = rng.Chance(50) ? LoopShape::kPostInc : LoopShape::kPreInc;
    // the count: a uniform's expression (a literal when there is none)
    const bool saved = es300;
    es300 = true;  // LoopEnd's run-time ends
    NP end = LoopEnd(rng.Range(0, 4), {});
    es300 = saved;
    double e = 0;
    if (!Known(*end, e) || e - start > 6) end = LitValue(Sc(B::kI), start + rng.Range(0, 4)), e = end->lit[0];
    const int hi = static_cast<int>(e) - 1;
    if (hi >= start && hi <= 5 && start >= 0) vars[s.var].kind = VK::kCounter;
    ShapedBody(s, s.var, start, hi, 1.0, d);
    St cap;
    cap.k = SK::kIf;
    const bool ge = rng.Chance(60);
    cap.cond = Bin(ge ? ">=" : "==", Sc(B::kB), VarNode(s.var), std::move(end));
    if (!ge && e < start) cap.cond->op = ">=";  // == would never hold
    St brk;
    brk.k = SK::kBreak;
    cap.body.push_back(std::move(brk));
    s.body.insert(s.body.begin(), std::move(cap));
    out.push_back(std::move(s));
  }

  // for (int i = start; i cmp bound; step) or over a float counter.
  void ShapedFor(std::vector<St>& out, int d) {
    St s;
    s.k = SK::kFor;
    s.shape = std::make_unique<LoopShape>();
    LoopShape& l = *s.shape;
    std::vector<int> counters;
    for (int v : scope)
      if (vars[v].t == Sc(B::kI) && (vars[v].kind == VK::kCounter || vars[v].name.rfind("i", 0) == 0) && !vars[v].writable)
        counters.push_back(v);
    const bool flt = rng.Chance(20);
    const bool up = rng.Chance(60);
    const int trips = rng.Range(0, 5);
    // the counter in steps of 1 (a float counter: steps of 1/scale)
    const double scale = flt ? (rng.Chance(50) ? 4.0 : rng.Chance(50) ? 2.0 : 8.0) : 1.0;
    const int step = flt || rng.Chance(60) ? 1 : rng.Range(2, 3);
    const int start = rng.Range(-4, 4);
    const int last = start + (up ? 1 : -1) * step * (trips - 1);  // the last value with `trips` trips
    const int past = start + (up ? 1 : -1) * step * trips;
    const char* cmps[] = {"<", "<=", "!="};
    const char* dcmps[] = {">", ">=", "!="};
    const int c = rng.Int(flt ? 2 : 3);
    std::string cmp = up ? cmps[c] : dcmps[c];
    // exactly `trips` trips: < stops at the first value at or past the
    // bound, <= at the first one past it, != on it
    const int dir = up ? 1 : -1;
    const int bound = cmp == "!=" ? past : (cmp == "<=" || cmp == ">=") ? last + dir * rng.Int(step) : past - dir * rng.Int(step);
    const Ty ct = flt ? Sc(B::kF) : Sc(B::kI);
    s.var = AddVar(NewName(flt ? "t" : "i"), ct, VK::kLocal, false);
    St decl;
    decl.k = SK::kDecl;
    decl.var = s.var;
    NP bnd, first;
    if (flt) {
      decl.rhs = LitValue(ct, start / scale);
      bnd = LitValue(ct, bound / scale);
    } else {
      first = LoopEnd(start, {});
      bnd = cmp == "!=" ? LitValue(ct, bound) : LoopEnd(bound, counters);
      decl.rhs = std::move(first);
    }
    // the values the counter takes, when the generator knows them
    double sv, bv;
    int lo = 1, hi = 0;
    const bool known = Known(*decl.rhs, sv) && Known(*bnd, bv);
    if (known) {
      sv *= scale;
      bv *= scale;
      int n = 0;
      for (double x = sv; n < 40; x += (up ? 1 : -1) * step) {
        const bool go = cmp == "<" ? x < bv : cmp == "<=" ? x <= bv : cmp == ">" ? x > bv : cmp == ">=" ? x >= bv : x != bv;
        if (!go) break;
        lo = n ? std::min(lo, static_cast<int>(x)) : static_cast<int>(x);
        hi = n ? std::max(hi, static_cast<int>(x)) : static_cast<int>(x);
        ++n;
      }
      if (n > 6) {
        // too many trips for a nest: back to the literal bound
        decl.rhs = flt ? LitValue(ct, start / scale) : LitValue(ct, start);
        bnd = LitValue(ct, flt ? bound / scale : bound);
        lo = std::min(start, last), hi = std::max(start, last);
        if (!trips) lo = 1, hi = 0;
      }
    }
    if (known && !flt && lo <= hi && lo >= 0 && hi <= 5) vars[s.var].kind = VK::kCounter;
    l.init.push_back(std::move(decl));
    s.bound = std::move(bnd);
    l.cond = Bin(cmp.c_str(), Sc(B::kB), VarNode(s.var), Clone(*s.bound));
    if (es300 && rng.Chance(25)) {
      // the bound on the left: 5 > i
      const char* flipped = cmp == "<" ? ">" : cmp == "<=" ? ">=" : cmp == ">" ? "<" : cmp == ">=" ? "<=" : "!=";
      l.cond = Bin(flipped, Sc(B::kB), Clone(*s.bound), VarNode(s.var));
    }
    l.step.k = SK::kAssign;
    l.step.op = up ? "+=" : "-=";
    l.step.lhs = VarNode(s.var);
    l.step.rhs = LitValue(ct, flt ? step / scale : step);
    l.form = step != 1 || flt || rng.Chance(20) ? (up ? LoopShape::kAdd : LoopShape::kSub)
             : rng.Chance(50) ? (up ? LoopShape::kPostInc : LoopShape::kPostDec)
                              : (up ? LoopShape::kPreInc : LoopShape::kPreDec);
    ShapedBody(s, s.var, lo, hi, scale, d);
    if (es300 && !flt && cmp != "!=" && rng.Chance(20)) {
      // ES 3.00 lets the body step the counter too: if (c) i += 1; (the
      // trips then stay within the header's values)
      St j;
      j.k = SK::kIf;
      j.cond = Cond(1);
      St more;
      more.k = SK::kAssign;
      more.op = up ? "++" : "--";
      more.lhs = VarNode(s.var);
      more.rhs = LitValue(Sc(B::kI), 1);
      j.body.push_back(std::move(more));
      s.body.push_back(std::move(j));
    }
    out.push_back(std::move(s));
  }

  // A while or do-while loop on a value its trips compute: a float doubled
  // or stepped until it passes a limit, or a count whose square passes a
  // uniform; mostly with a guard count (counted at the start of each trip)
  // joined by && or ||.
  void ShapedWhile(std::vector<St>& out, int d) {
    St s;
    s.k = rng.Chance(50) ? SK::kWhile : SK::kDo;
    s.shape = std::make_unique<LoopShape>();
    LoopShape& l = *s.shape;
    auto decl = [&](const char* prefix, const Ty& t, NP init) {
      St x;
      x.k = SK::kDecl;
      x.var = AddVar(NewName(prefix), t, VK::kLocal, false);
      x.rhs = std::move(init);
      l.init.push_back(std::move(x));
      return l.init.back().var;
    };
    auto update = [&](int v, const char* op, NP by) {
      St a;
      a.k = SK::kAssign;
      a.op = op;
      a.lhs = VarNode(v);
      a.rhs = std::move(by);
      return a;
    };
    const int guard = rng.Range(2, 5);
    const int g = decl("g", Sc(B::kI), LitValue(Sc(B::kI), 0));
    vars[g].kind = VK::kCounter;  // 1 .. guard in the body
    NP guardTest = Bin("<", Sc(B::kB), VarNode(g), LitValue(Sc(B::kI), guard));
    NP core;
    St upd;
    int value;
    const int form = rng.Int(100);
    if (form < 25) {
      // the count stepped by its test: k++ < n or ++k < n
      value = decl("k", Sc(B::kI), LitValue(Sc(B::kI), rng.Range(-1, 2)));
      NP k = MakeNode(K::kStep, Sc(B::kI), "++");
      k->id = rng.Int(2);  // k++ (1) or ++k (0)
      k->a.push_back(VarNode(value));
      core = Bin(rng.Chance(70) ? "<" : "<=", Sc(B::kB), std::move(k), LitValue(Sc(B::kI), rng.Range(0, 4)));
    } else if (form < 65) {
      // a float value: x *= 2.0, x += c, or x = x * 1.5 + 0.25
      value = decl("x", Sc(B::kF), LitValue(Sc(B::kF), rng.Range(1, 12) / 8.0));
      const int u = rng.Int(3);
      upd = u == 0 ? update(value, "*=", LitValue(Sc(B::kF), 2.0))
            : u == 1 ? update(value, "+=", LitValue(Sc(B::kF), rng.Range(2, 8) / 4.0))
                     : update(value, "=", Bin("+", Sc(B::kF), Bin("*", Sc(B::kF), VarNode(value), LitValue(Sc(B::kF), 1.5)),
                                             LitValue(Sc(B::kF), 0.25)));
      const double limits[] = {1.0, 2.0, 3.0, 4.0, 6.0};
      core = Bin(rng.Chance(70) ? "<" : "<=", Sc(B::kB), VarNode(value), LitValue(Sc(B::kF), limits[rng.Int(5)]));
    } else {
      // a count: k * k < u_n + c
      value = decl("k", Sc(B::kI), LitValue(Sc(B::kI), rng.Range(0, 2)));
      upd = update(value, rng.Chance(50) ? "++" : "+=", LitValue(Sc(B::kI), 1));
      int un = -1;
      for (int v : scope)
        if (vars[v].name == "u_n") un = v;
      NP lim = un >= 0 ? VarNode(un) : LitValue(Sc(B::kI), 3);
      if (rng.Chance(40)) lim = Bin("+", Sc(B::kI), std::move(lim), LitValue(Sc(B::kI), rng.Range(1, 4)));
      core = Bin("<", Sc(B::kB), Bin("*", Sc(B::kI), VarNode(value), VarNode(value)), std::move(lim));
    }
    const int join = rng.Int(10);
    if (join < 4) {
      l.cond = Bin("&&", Sc(B::kB), std::move(core), std::move(guardTest));
    } else if (join < 7) {
      l.cond = Bin("&&", Sc(B::kB), std::move(guardTest), std::move(core));
    } else {
      // (core || g < 1) && g < guard: at least one trip past the value's test
      NP once = Bin("<", Sc(B::kB), VarNode(g), LitValue(Sc(B::kI), 1));
      l.cond = Bin("&&", Sc(B::kB), Bin("||", Sc(B::kB), std::move(core), std::move(once)), std::move(guardTest));
    }
    l.top.push_back(update(g, "++", LitValue(Sc(B::kI), 1)));
    if (upd.lhs) (rng.Chance(40) ? l.top : l.tail).push_back(std::move(upd));
    s.var = value;
    s.bound = LitValue(Sc(B::kI), guard);
    // the guard count (1 .. guard in the body) is the counter the body reads
    const size_t mark = scope.size();
    scope.push_back(value);
    ShapedBody(s, g, 1, guard, 1.0, d);
    scope.resize(mark);
    out.push_back(std::move(s));
  }

  void Switch(std::vector<St>& out, int d) {
    St s;
    s.k = SK::kSwitch;
    s.cond = Call("clamp", Sc(B::kI), Args(Gen(Sc(B::kI), d - 1), LitValue(Sc(B::kI), -1), LitValue(Sc(B::kI), 3)));
    ++inSwitch;
    const int cases = rng.Range(1, 3);
    std::vector<int> labels = {0, 1, 2, -1};
    for (int i = 3; i > 0; --i) std::swap(labels[i], labels[rng.Int(i + 1)]);
    bool extraLabel = false;
    for (int c = 0; c < cases; ++c) {
      St k;
      k.k = SK::kCase;
      k.labels.push_back(labels[c]);
      if (labels[c] != -1 && !extraLabel && rng.Chance(20)) {
        k.labels.push_back(3);
        extraLabel = true;
      }
      Block(k.body, rng.Range(1, 2), d - 1);
      k.breaks = c == cases - 1 || rng.Chance(70);
      s.body.push_back(std::move(k));
    }
    --inSwitch;
    out.push_back(std::move(s));
  }

  void CallStatement(std::vector<St>& out, int d) {
    const int f = rng.Int(static_cast<int>(funcs.size()));
    const Func& fn = funcs[f];
    St s;
    s.k = SK::kCall;
    s.var = f;
    for (const auto& p : fn.params) {
      const Ty t = vars[p.first].t;
      if (p.second == PQ::kIn) {
        s.args.push_back(Gen(t, d));
        continue;
      }
      // A local declared (and initialised) to be passed instead.
      const auto localToPass = [&]() {
        St decl;
        decl.k = SK::kDecl;
        decl.rhs = Gen(t, d);
        decl.var = AddVar(NewName("x"), t, VK::kLocal, true);
        scope.push_back(decl.var);
        out.push_back(std::move(decl));
        NP local = MakeNode(K::kVar, t);
        local->id = static_cast<int>(vars.size()) - 1;
        return local;
      };
      NP lv = LValue(t);
      if (!lv) lv = localToPass();
      // the same variable twice as out arguments copies back in an order
      // the language leaves open: pass distinct variables only
      bool clash = false;
      for (NP& a : s.args) {
        const Node* r = a.get();
        while (r && r->k != K::kVar && !r->a.empty()) r = r->a[0].get();
        const Node* q = lv.get();
        while (q && q->k != K::kVar && !q->a.empty()) q = q->a[0].get();
        if (r && q && r->k == K::kVar && q->k == K::kVar && r->id == q->id) clash = true;
      }
      if (clash) lv = localToPass();
      s.args.push_back(std::move(lv));
    }
    if (!fn.isVoid) {
      NP lhs = LValue(fn.ret);
      if (lhs) {
        // the result must not go to a variable also passed out
        const Node* q = lhs.get();
        while (q->k != K::kVar) q = q->a[0].get();
        bool clash = false;
        for (size_t i = 0; i < s.args.size(); ++i) {
          if (fn.params[i].second == PQ::kIn) continue;
          const Node* r = s.args[i].get();
          while (r->k != K::kVar) r = r->a[0].get();
          if (r->id == q->id) clash = true;
        }
        if (!clash) s.lhs = std::move(lhs);
      }
    }
    out.push_back(std::move(s));
  }

  void Function(int index) {
    Func fn;
    fn.name = "f" + std::to_string(index);
    fn.isVoid = rng.Chance(30);
    fn.ret = RandomPlain(false);
    if (fn.ret.b == B::kU) fn.ret = Sc(B::kF);
    const int params = rng.Range(1, 3);
    const size_t mark = scope.size();
    // globals only: uniforms stay visible
    std::vector<int> saved = scope;
    scope.clear();
    for (int v : saved)
      if (vars[v].kind == VK::kUniform) scope.push_back(v);
    const int first = static_cast<int>(funcs.size());
    (void)first;
    inFunc = static_cast<int>(funcs.size());
    bool anyOut = false;
    for (int p = 0; p < params; ++p) {
      Ty t = RandomPlain(true);
      if (t.b == B::kU) t = Sc(B::kF);
      if (rng.Chance(15)) t = Ty{B::kF, 1, 1, 0};
      PQ q = static_cast<PQ>(rng.Int(3));
      if (p == 0 && !fn.isVoid && rng.Chance(50)) q = PQ::kIn;
      anyOut = anyOut || q != PQ::kIn;
      const int v = AddVar(NewName("p"), t, VK::kParam, true);
      vars[v].prec.clear();
      fn.params.push_back({v, q});
      if (q != PQ::kOut) scope.push_back(v);
    }
    if (fn.isVoid && !anyOut) fn.params.back().second = PQ::kInOut;
    // out parameters are written first so that none is read unwritten
    for (const auto& p : fn.params) {
      if (p.second != PQ::kOut) continue;
      St s;
      s.k = SK::kAssign;
      s.op = "=";
      s.lhs = MakeNode(K::kVar, vars[p.first].t);
      s.lhs->id = p.first;
      s.rhs = Gen(vars[p.first].t, 2);
      fn.body.push_back(std::move(s));
      scope.push_back(p.first);
    }
    const int saveR = rVar;
    Block(fn.body, rng.Range(0, 2), 2);
    rVar = saveR;
    for (const auto& p : fn.params)
      if (p.second == PQ::kOut) {
        bool in = false;
        for (int v : scope) in = in || v == p.first;
        if (!in) scope.push_back(p.first);
      }
    if (!fn.isVoid) fn.result = Gen(fn.ret, 2);
    funcs.push_back(std::move(fn));
    inFunc = -1;
    scope = saved;
    scope.resize(std::min(scope.size(), std::max(mark, scope.size())));
  }
};

// ---------------------------------------------------------------- printing

struct Macros;
struct Printer {
  const Prog& p;
  Macros* m = nullptr;  // writes parts through the preprocessor (generation kMacros)
  std::string Expr(const Node& n) const;
  // a type's name and a precision qualifier (either maybe through a macro)
  std::string TypeText(const Ty& t) const;
  std::string Precision(const std::string& prec) const;
  // An argument written to an out or inout parameter: no macro may take it.
  std::string LValueExpr(const Node& n) const;
  // A call's argument i (modf's whole part is an l-value).
  std::string Arg(const Node& call, size_t i) const {
    return call.k == K::kCall && call.op == "modf" && i == 1 ? LValueExpr(*call.a[i]) : Expr(*call.a[i]);
  }
  std::string Plain(const Node& n) const {
    switch (n.k) {
      case K::kLit: return Literal(n.t, n.lit, 0);
      case K::kVar: return p.vars[n.id].name;
      case K::kIdx: return Expr(*n.a[0]) + "[" + Expr(*n.a[1]) + "]";
      case K::kField: return Expr(*n.a[0]) + "." + n.op;
      case K::kSwz: {
        std::string s = Expr(*n.a[0]) + ".";
        for (int c : n.sw) s += "xyzw"[c];
        return s;
      }
      case K::kUn:
        return "(" + n.op + "(" + Expr(*n.a[0]) + "))";
      case K::kBin: return "(" + Expr(*n.a[0]) + " " + n.op + " " + Expr(*n.a[1]) + ")";
      case K::kTer: return "(" + Expr(*n.a[0]) + " ? " + Expr(*n.a[1]) + " : " + Expr(*n.a[2]) + ")";
      case K::kCall:
      case K::kUCall:
      case K::kCtor: {
        std::string s = n.k == K::kCtor ? TypeText(n.t) + (n.t.arr ? "[" + std::to_string(n.t.arr) + "]" : "")
                                        : n.op;
        s += "(";
        for (size_t i = 0; i < n.a.size(); ++i) s += (i ? ", " : "") + Arg(n, i);
        return s + ")";
      }
      case K::kStep: return n.id ? "(" + LValueExpr(*n.a[0]) + n.op + ")" : "(" + n.op + LValueExpr(*n.a[0]) + ")";
      case K::kSeq: return "(" + Expr(*n.a[0]) + ", " + Expr(*n.a[1]) + ")";
      case K::kLen: return Expr(*n.a[0]) + ".length()";
    }
    return "?";
  }
  std::string Scalar(B b, double x) const {
    char buf[32];
    switch (b) {
      case B::kF: return FloatText(x);
      case B::kI:
        std::snprintf(buf, sizeof buf, "%d", static_cast<int>(x));
        return x < 0 ? std::string("(") + buf + ")" : buf;
      case B::kU: std::snprintf(buf, sizeof buf, "%du", static_cast<int>(x)); return buf;
      case B::kB: return x != 0 ? "true" : "false";
    }
    return "?";
  }
  std::string Literal(const Ty& t, const std::vector<double>& v, size_t at) const {
    if (t.Scalar()) return Scalar(t.b, v[at]);
    std::string s = TypeName(t);
    if (t.arr) s += "[" + std::to_string(t.arr) + "]";
    s += "(";
    if (t.arr) {
      const int n = Comps(t.Elem());
      for (int i = 0; i < t.arr; ++i) s += (i ? ", " : "") + Literal(t.Elem(), v, at + i * n);
    } else if (t.st >= 0) {
      size_t off = at;
      bool first = true;
      for (const Member& m : Members(t.st)) {
        s += (first ? "" : ", ") + Literal(m.t, v, off);
        first = false;
        off += Comps(m.t);
      }
    } else {
      for (int i = 0; i < Comps(t); ++i) s += (i ? ", " : "") + Scalar(t.b, v[at + i]);
    }
    return s + ")";
  }
  std::string Decl(const Var& v) const {
    std::string s = (v.isConst ? "const " : "") + Precision(v.prec) + TypeText(v.t) + " " + v.name;
    if (v.t.arr) s += "[" + (v.sizeText.empty() ? std::to_string(v.t.arr) : v.sizeText) + "]";
    return s;
  }
  void Stmts(const std::vector<St>& b, int ind, std::string& o) const {
    for (const St& s : b) Stmt(s, ind, o);
  }
  void Stmt(const St& s, int ind, std::string& o) const;
  void StmtText(const St& s, int ind, std::string& o) const {
    const std::string pad(ind * 2, ' ');
    switch (s.k) {
      case SK::kDecl:
        o += pad + Decl(p.vars[s.var]) + (s.rhs ? " = " + Expr(*s.rhs) : "") + ";\n";
        return;
      case SK::kAssign:
        if (s.op == "++" || s.op == "--") {
          o += pad + LValueExpr(*s.lhs) + s.op + ";\n";
          return;
        }
        o += pad + Assignment(LValueExpr(*s.lhs), s.op, Expr(*s.rhs)) + ";\n";
        return;
      case SK::kIf:
        o += pad + "if (" + Expr(*s.cond) + ") {\n";
        Stmts(s.body, ind + 1, o);
        if (!s.other.empty()) {
          o += pad + "} else {\n";
          Stmts(s.other, ind + 1, o);
        }
        o += pad + "}\n";
        return;
      case SK::kFor:
        if (s.shape) {
          ShapedLoop(s, pad, ind, o);
          return;
        }
        {
        const std::string& i = p.vars[s.var].name;
        const std::string step = s.step ? ", " + Expr(*s.step) : "";
        if (s.down)
          o += pad + "for (int " + i + " = " + Expr(*s.bound) + " - 1; " + i + " >= 0; " + i + "--" + step + ") {\n";
        else
          o += pad + "for (int " + i + " = 0; " + i + " < " + Expr(*s.bound) + "; " + i + "++" + step + ") {\n";
        Stmts(s.body, ind + 1, o);
        o += pad + "}\n";
        return;
      }
      case SK::kWhile: {
        if (s.shape) {
          ShapedLoop(s, pad, ind, o);
          return;
        }
        const std::string& i = p.vars[s.var].name;
        o += pad + "int " + i + "_n = 0;\n" + pad + "while (" + i + "_n < " + Expr(*s.bound) + ") {\n";
        o += pad + "  int " + i + " = " + i + "_n;\n" + pad + "  " + i + "_n++;\n";
        Stmts(s.body, ind + 1, o);
        o += pad + "}\n";
        return;
      }
      case SK::kDo: {
        if (s.shape) {
          ShapedLoop(s, pad, ind, o);
          return;
        }
        const std::string& i = p.vars[s.var].name;
        o += pad + "int " + i + "_n = 0;\n" + pad + "do {\n";
        o += pad + "  int " + i + " = " + i + "_n;\n" + pad + "  " + i + "_n++;\n";
        Stmts(s.body, ind + 1, o);
        o += pad + "} while (" + i + "_n < " + Expr(*s.bound) + ");\n";
        return;
      }
      case SK::kExpr: o += pad + Expr(*s.rhs) + ";\n"; return;
      case SK::kBreak: o += pad + "break;\n"; return;
      case SK::kContinue: o += pad + "continue;\n"; return;
      case SK::kDiscard: o += pad + "discard;\n"; return;
      case SK::kSwitch:
        o += pad + "switch (" + Expr(*s.cond) + ") {\n";
        for (const St& c : s.body) {
          for (int l : c.labels) o += pad + (l < 0 ? "  default:\n" : "  case " + std::to_string(l) + ":\n");
          o += pad + "  {\n";
          Stmts(c.body, ind + 2, o);
          o += pad + "  }\n";
          if (c.breaks) o += pad + "    break;\n";
        }
        o += pad + "}\n";
        return;
      case SK::kCase: return;
      case SK::kReturn:
        if (s.labels[0] < 0) {
          Stmts(s.body, ind, o);
          for (size_t at = 0; at < p.mainEpilogue.size();) {
            const size_t end = p.mainEpilogue.find('\n', at);
            o += pad + p.mainEpilogue.substr(at, end - at + 1);
            at = end + 1;
          }
        }
        o += pad + "return" + (s.rhs ? " " + Expr(*s.rhs) : "") + ";\n";
        return;
      case SK::kCall: {
        const Func& fn = p.funcs[s.var];
        std::string call = fn.name + "(";
        for (size_t i = 0; i < s.args.size(); ++i)
          call += (i ? ", " : "") + (fn.params[i].second == PQ::kIn ? Expr(*s.args[i]) : LValueExpr(*s.args[i]));
        call += ")";
        o += pad + (s.lhs ? LValueExpr(*s.lhs) + " = " : "") + call + ";\n";
        return;
      }
    }
  }
  void ShapedLoop(const St& s, const std::string& pad, int ind, std::string& o) const {
    const LoopShape& l = *s.shape;
    if (s.k == SK::kFor) {
      const St& d = l.init[0];
      const std::string& i = p.vars[d.var].name;
      const std::string by = Expr(*l.step.rhs);
      const std::string steps[] = {"", i + "++", "++" + i, i + "--", "--" + i, i + " += " + by, i + " -= " + by};
      // (the ES 1.00 form: the counter, a relation and the bound, unbracketed)
      const std::string test = l.cond->a[0]->k == K::kVar && l.cond->a[0]->id == d.var
                                   ? i + " " + l.cond->op + " " + Expr(*l.cond->a[1])
                                   : Expr(*l.cond);
      o += pad + "for (" + Decl(p.vars[d.var]) + " = " + Expr(*d.rhs) + "; " + test + "; " + steps[l.form] + ") {\n";
    } else {
      Stmts(l.init, ind, o);
      o += pad + (s.k == SK::kWhile ? "while (" + Expr(*l.cond) + ") {\n" : "do {\n");
    }
    Stmts(l.top, ind + 1, o);
    Stmts(s.body, ind + 1, o);
    Stmts(l.tail, ind + 1, o);
    o += pad + (s.k == SK::kDo ? "} while (" + Expr(*l.cond) + ");\n" : "}\n");
  }
  std::string Function(const Func& fn) const {
    std::string s = (fn.isVoid ? std::string("void") : TypeName(fn.ret)) + " " + fn.name + "(";
    for (size_t i = 0; i < fn.params.size(); ++i) {
      const char* q[] = {"in ", "out ", "inout "};
      const Var& v = p.vars[fn.params[i].first];
      s += (i ? ", " : "") + std::string(v.constParam ? "const " : "") + q[static_cast<int>(fn.params[i].second)] + Decl(v);
    }
    s += ") {\n";
    Begin();
    Stmts(fn.body, 1, s);
    if (!fn.isVoid) Return(*fn.result, s);
    return Top(s + "}\n" + End());
  }
  // the segments of macro use (a function, main) and a helper's result
  void Begin() const;
  std::string End() const;
  std::string Assignment(const std::string& l, const std::string& op, const std::string& r) const;
  void Return(const Node& result, std::string& o) const;
  std::string Top(const std::string& definition) const;
};

// ---------------------------------------------------------------- macros

// The preprocessor as real shaders use it (generation kMacros): the printer
// writes parts of the tree through object-like and function-like macros,
// wraps statements in conditional groups whose dropped branches hold text
// that does not compile, and puts pragmas, #line, #extension, #undef and
// redefinitions around them. Only the printed text changes: after
// preprocessing it means the same tree, which the interpreter runs as
// before (a macro that names its parameter twice computes x * 0 + x, the
// same value). The choices come from their own stream.
struct Macros {
  Rng rng{0};
  bool es300 = false;
  bool fragment = false;
  int names = 0;
  int depth = 0;      // statements being printed (1: a top-level one)
  int noMacro = 0;    // printing an l-value: no macro may take it
  int inDefine = 0;   // printing a #define body: one line
  std::vector<std::string>* sink = nullptr;  // directive lines before the statement
  std::vector<std::string> defined;          // object-like names the top-level statement defined
  std::vector<std::string> freed;            // names #undef'ed in this segment, free again
  std::set<std::string> helpers;             // function-like macros defined in this segment
  std::vector<std::pair<std::string, int>> conds;  // integer macros of the head and their values
  std::vector<std::string> undefs;                 // names of the head #undef'ed again
  bool sum = false;                                // the head defines QSUM(a, b)
  std::set<std::string> visible;  // helpers defined before the statement being wrapped

  std::string Pick(std::initializer_list<const char*> xs) {
    const int i = rng.Int(static_cast<int>(xs.size()));
    return *(xs.begin() + i);
  }
  void Emit(const std::string& line) { sink->push_back(line + "\n"); }
  std::string Fresh(const char* prefix) {
    if (!freed.empty() && rng.Chance(50)) {
      std::string n = freed.back();
      freed.pop_back();
      return n;
    }
    return prefix + std::to_string(names++);
  }
  // A #define line: blanks, comments and (ES 3.00) line continuations in it.
  std::string Define(const std::string& name, const std::string& params, const std::string& body) {
    std::string b = body;
    std::vector<size_t> blanks;  // (outside the comments the body holds)
    bool comment = false;
    for (size_t i = 0; i < b.size(); ++i) {
      if (b.compare(i, 2, "/*") == 0) comment = true;
      if (b.compare(i, 2, "*/") == 0) comment = false;
      if (b[i] == ' ' && !comment) blanks.push_back(i);
    }
    if (!blanks.empty() && rng.Chance(20)) {
      const size_t at = blanks[rng.Int(static_cast<int>(blanks.size()))];
      b.insert(at, " /* " + Pick({"keep", "x", "note: a * b"}) + " */");
    } else if (!blanks.empty() && es300 && rng.Chance(25)) {
      const size_t at = blanks[rng.Int(static_cast<int>(blanks.size()))];
      b.replace(at, 1, " \\\n    ");
    }
    std::string d = Pick({"#define ", "#define ", "#define ", "# define ", "  #define ", "#/* d */define "}) + name;
    if (!params.empty()) d += "(" + params + ")";
    d += Pick({" ", " ", "\t", "  "}) + b;
    if (rng.Chance(15)) d += Pick({" // defined here", "  /* trailing */", "\t// x"});
    return d;
  }
  // Text the dropped branch of a conditional group holds: it tokenizes, but
  // would not compile.
  std::string Junk() {
    switch (rng.Int(9)) {
      case 0: return "float dropped_0 = ;";
      case 1: return "vec4 dropped_1 = vec3(1.0, 2.0) * mat9;";
      case 2: return "#error this group is dropped";
      case 3: return "this is not a statement (((";
      case 4: return "int dropped_2 = missing_function(1, 2, 3);";
      case 5: return "#if 1 +\n  } } }\n#endif";
      case 6: return "#pragma never_seen(";
      case 7: return "#extension GL_nothing_here : require";
      default: return "#define DROPPED_NAME )";
    }
  }

  // A scalar constant in another spelling of the same value: hexadecimal
  // and octal integers, floats with an exponent, without a leading zero or
  // without digits after the point.
  std::string Spelling(B b, double x, const std::string& plain) {
    if (!rng.Chance(15)) return plain;
    char buf[64];
    if (b == B::kI || b == B::kU) {
      const int v = static_cast<int>(std::fabs(x));
      const char* suffix = b == B::kU ? "u" : "";
      switch (rng.Int(3)) {
        case 0: std::snprintf(buf, sizeof buf, "0x%X%s", v, suffix); break;
        case 1: std::snprintf(buf, sizeof buf, "0x%x%s", v, suffix); break;
        default: std::snprintf(buf, sizeof buf, "0%o%s", v, suffix); break;
      }
      return x < 0 ? std::string("(-") + buf + ")" : buf;
    }
    if (b != B::kF || plain.find_first_of("eE") != std::string::npos) return plain;
    const bool negative = plain[0] == '-';
    const std::string t = negative ? plain.substr(1) : plain;
    const size_t point = t.find('.');
    if (point == std::string::npos) return plain;
    const std::string whole = t.substr(0, point), frac = t.substr(point + 1);
    std::string r;
    switch (rng.Int(5)) {
      case 0: {  // all digits, then the exponent
        std::string digits = whole + frac;
        while (digits.size() > 1 && digits[0] == '0') digits.erase(0, 1);
        r = digits + (frac.empty() ? "" : std::string(rng.Chance(50) ? "e-" : "E-") + std::to_string(frac.size()));
        if (frac.empty()) r += "e0";
        break;
      }
      case 1: r = "0." + whole + frac + "e" + std::to_string(whole.size()); break;
      case 2: r = t + "0"; break;
      case 3:
        if (whole == "0" && frac != "0") r = "." + frac;
        else if (frac == "0") r = whole + ".";
        else r = t;
        break;
      default: r = t + "E+0"; break;
    }
    return negative ? "-" + r : r;
  }

  // ---- integer expressions of #if
  struct CE {
    std::string t;
    long v;
  };
  CE Atom() {
    switch (rng.Int(11)) {
      case 0:
      case 1: {
        const int v = rng.Range(0, 7);
        return {Spelling(B::kI, v, std::to_string(v)), v};
      }
      case 2:
      case 3:
        if (!conds.empty()) {
          const auto& c = conds[rng.Int(static_cast<int>(conds.size()))];
          return {c.first, c.second};
        }
        return {"3", 3};
      case 4:
        if (!conds.empty() && rng.Chance(60)) {
          const std::string& n = conds[rng.Int(static_cast<int>(conds.size()))].first;
          return {Pick({"defined(", "defined (", "defined /* c */ (", "defined( "}) + n + ")", 1};
        } else {
          const std::string n = !undefs.empty() && rng.Chance(50) ? undefs[rng.Int(static_cast<int>(undefs.size()))]
                                                                   : "MQ_NEVER";
          return {rng.Chance(50) ? "defined(" + n + ")" : "defined " + n, 0};
        }
      case 5: return {"GL_ES", 1};
      case 6: return {"__VERSION__", es300 ? 300 : 100};
      case 7:
        if (fragment) return {"defined(GL_FRAGMENT_PRECISION_HIGH)", 1};
        return {"(__LINE__ > 0)", 1};
      case 8:
        if (!visible.empty()) return {"defined(" + *visible.begin() + ")", 1};
        return {"(__LINE__ > 0)", 1};
      case 9:
        if (sum && !conds.empty()) {
          // a function-like macro of the head
          const auto& c = conds[rng.Int(static_cast<int>(conds.size()))];
          const int k = rng.Range(0, 4);
          return {"QSUM(" + c.first + ", " + std::to_string(k) + ")", c.second + k};
        }
        return {"1", 1};
      default: return {"(__LINE__ > 0)", 1};
    }
  }
  CE Expr(int d) {
    if (d <= 0 || rng.Chance(30)) return Atom();
    const int k = rng.Int(14);
    if (k == 0) {
      CE x = Expr(d - 1);
      return {"!" + Paren(x.t), x.v == 0 ? 1 : 0};
    }
    if (k == 1) {
      CE x = Expr(d - 1);
      return {"-" + Paren(x.t), -x.v};
    }
    CE l = Expr(d - 1), r = Expr(d - 1);
    const char* ops[] = {"+", "-", "*", "<", "<=", ">", ">=", "==", "!=", "&&", "||", "/"};
    const std::string op = ops[k - 2];
    long v = 0;
    if (op == "+") v = l.v + r.v;
    else if (op == "-") v = l.v - r.v;
    else if (op == "*") v = l.v * r.v;
    else if (op == "<") v = l.v < r.v;
    else if (op == "<=") v = l.v <= r.v;
    else if (op == ">") v = l.v > r.v;
    else if (op == ">=") v = l.v >= r.v;
    else if (op == "==") v = l.v == r.v;
    else if (op == "!=") v = l.v != r.v;
    else if (op == "&&") v = l.v != 0 && r.v != 0;
    else if (op == "||") v = l.v != 0 || r.v != 0;
    else if (op == "/") {
      if (l.v < 0 || r.v <= 0) return l;
      v = l.v / r.v;
    }
    if (v > 100000 || v < -100000) return l;
    return {"(" + l.t + " " + op + " " + r.t + ")", v};
  }
  static std::string Paren(const std::string& t) { return t[0] == '(' ? t : "(" + t + ")"; }
  std::string Truth(bool want) {
    CE e = Expr(rng.Range(0, 3));
    if ((e.v != 0) == want) return e.t;
    return rng.Chance(50) ? "!" + Paren(e.t) : Paren(e.t) + " == 0";
  }
  std::string If(bool want) {
    std::string c = Truth(want);
    if (rng.Chance(15)) c = "/* c */ " + c;
    return Pick({"#if ", "#if ", "# if ", "  #if "}) + c;
  }

  // The head of the stage that runs the body (after any #version line).
  std::string Head() {
    std::vector<std::string> lines;
    sink = &lines;
    if (!es300 && rng.Chance(30)) Emit("#version 100");
    if (rng.Chance(20)) Emit(std::string("#extension all : ") + (rng.Chance(50) ? "warn" : "disable"));
    if (rng.Chance(30)) Emit(Pick({"#pragma optimize(on)", "#pragma optimize(off)", "#pragma debug(on)",
                                   "#pragma debug(off)", "#pragma vx_hint(fast, 2)", "# pragma optimize (on)"}));
    const int n = rng.Range(1, 4);
    for (int i = 0; i < n; ++i) {
      const std::string name = "MQ" + std::to_string(i);
      if (i > 0 && rng.Chance(40)) {
        const auto& o = conds[rng.Int(static_cast<int>(conds.size()))];
        const int k = rng.Range(1, 5);
        Emit(Define(name, "", "(" + o.first + " * 2 + " + std::to_string(k) + ")"));
        conds.push_back({name, o.second * 2 + k});
      } else if (rng.Chance(30)) {
        // a value by version
        const int a = rng.Range(0, 9), b = rng.Range(0, 9);
        Emit("#if __VERSION__ >= 300");
        Emit(Define(name, "", std::to_string(a)));
        Emit("#else");
        Emit(Define(name, "", std::to_string(b)));
        Emit("#endif");
        conds.push_back({name, es300 ? a : b});
      } else {
        const int v = rng.Range(0, 9);
        Emit(Define(name, "", std::to_string(v)));
        conds.push_back({name, v});
      }
    }
    if (rng.Chance(40)) {
      Emit(Define("QSUM", "a, b", "((a) + (b))"));
      sum = true;
    }
    if (rng.Chance(15)) Emit("#undef MQ_NEVER_DEFINED");
    if (rng.Chance(40)) {
      const std::string name = "MQ_GONE" + std::to_string(rng.Int(3));
      Emit(Define(name, "", "1"));
      Emit(Pick({"#undef ", "# undef ", "#undef\t"}) + name);
      undefs.push_back(name);
    }
    if (rng.Chance(20)) {
      const int line = rng.Range(10, 200);
      Emit(rng.Chance(50) ? "#line " + std::to_string(line) : "#line " + std::to_string(line) + " " + std::to_string(rng.Range(0, 5)));
    }
    if (rng.Chance(40)) {
      Emit(Pick({"#ifndef GL_ES", "#if !GL_ES", "#ifdef MQ_NEVER", "#if __VERSION__ < 100"}));
      Emit(Junk());
      Emit("#endif");
    }
    sink = nullptr;
    std::string s;
    for (const std::string& l : lines) s += l;
    return s;
  }

  // A function-like macro's use; `body` names the parameters.
  std::string Helper(const std::string& name, const std::string& params, const std::string& body,
                     const std::vector<std::string>& args) {
    if (!helpers.count(name)) {
      helpers.insert(name);
      if (rng.Chance(12)) {
        // through another function-like macro, called with blanks before
        // its parenthesis
        const std::string inner = name + "_IMPL";
        if (!helpers.count(inner)) {
          helpers.insert(inner);
          Emit(Define(inner, params, body));
        }
        Emit(Define(name, params, inner + Pick({" (", "  (", "\t(", " /* c */ ("}) + params + ")"));
      } else {
        Emit(Define(name, params, body));
        if (rng.Chance(10)) Emit(Define(name, params, body));  // the same definition again
      }
    }
    std::string use = name;
    if (rng.Chance(10)) {
      // a macro that names another one, called with the arguments after it
      use = name + "_ALIAS";
      if (!helpers.count(use)) {
        helpers.insert(use);
        Emit(Define(use, "", name));
      }
    }
    std::string s = use + "(";
    for (size_t i = 0; i < args.size(); ++i) {
      if (i && inDefine == 0 && rng.Chance(8)) {
        // the call goes on over lines, comments between its arguments
        s += Pick({",\n        ", ", // the next argument\n        ", ", /* over\n   lines */ ", "\n        , "});
      } else if (i) {
        s += rng.Chance(50) ? ", " : ",";
      }
      if (rng.Chance(4)) s += "/* arg */ ";
      s += args[i];
    }
    return s + ")";
  }
  std::string Expr(const Printer& pr, const Node& n);
  // A call through an object-like macro naming the function.
  std::string CallAs(const Printer& pr, const Node& n, const std::string& alias) {
    if (!helpers.count(alias)) {
      helpers.insert(alias);
      Emit(Define(alias, "", n.op));
    }
    std::string s = alias + "(";
    for (size_t i = 0; i < n.a.size(); ++i) s += (i ? ", " : "") + pr.Arg(n, i);
    return s + ")";
  }
  // (no calls of helpers, steps or modf: an argument a macro names twice is
  // evaluated twice)
  bool Pure(const Node& n) const {
    if (n.k == K::kUCall || n.k == K::kStep || (n.k == K::kCall && n.op == "modf")) return false;
    for (const NP& c : n.a)
      if (!Pure(*c)) return false;
    return true;
  }
  // One statement with its directives: the definitions it uses before it,
  // maybe inside a conditional group.
  std::string Statement(const std::function<void(std::string&)>& print, int ind) {
    std::vector<std::string> lines;
    std::vector<std::string>* const outer = sink;
    sink = &lines;
    ++depth;
    const std::set<std::string> before = helpers;
    std::string text;
    print(text);
    --depth;
    sink = outer;
    visible = before;
    const std::string pad(ind * 2, ' ');
    std::string s;
    for (const std::string& l : lines) s += l;
    if (rng.Chance(2)) s += Pick({"#pragma optimize(on)\n", "#pragma debug(off)\n", "#pragma vx_unroll\n"});
    if (rng.Chance(2)) s += "#line " + std::to_string(rng.Range(1, 900)) + "\n";
    if (rng.Chance(2)) s += Pick({"#\n", "#undef MQ_NEVER // never defined\n", "# /* nothing */\n"});
    if (rng.Chance(3)) {
      // a macro whose expansion is empty: before the statement, or taking
      // text that would not compile (an empty statement is left)
      std::vector<std::string> own;
      std::vector<std::string>* const keep = sink;
      sink = &own;
      if (rng.Chance(50) && text.compare(0, pad.size(), pad) == 0 && text.size() > pad.size() && text[pad.size()] != '#') {
        // (defined here unless it was before the statement: a definition
        // inside it comes after this use; a second one is the same)
        if (!before.count("EMPTY")) {
          helpers.insert("EMPTY");
          Emit(Define("EMPTY", "", ""));
        }
        text.insert(pad.size(), "EMPTY ");
      } else {
        if (!before.count("IGNORE")) {
          helpers.insert("IGNORE");
          Emit(Define("IGNORE", "x", ""));
        }
        text = pad + "IGNORE(" + Pick({"vec9(1, , 2)", "(a, (b, c)) +", "u_0 = 1.0"}) + ");\n" + text;
      }
      sink = keep;
      for (const std::string& l : own) s += l;
    }
    switch (rng.Int(depth == 0 ? 14 : 22)) {
      case 0: s += If(true) + "\n" + text + Pick({"#else\n", "#else // dropped\n", "# else /* dropped */\n"}) + Junk() + "\n#endif\n"; break;
      case 1:
        s += If(false) + "\n" + Junk() + "\n#elif " + Truth(true) + "\n" + text + "#else\n" + Junk() + "\n#endif\n";
        break;
      case 2: {
        const std::string n = conds.empty() ? std::string("GL_ES") : conds[rng.Int(static_cast<int>(conds.size()))].first;
        s += pad + "#ifdef " + n + "\n" + text + pad + "#endif // " + n + "\n";
        break;
      }
      case 3: {
        const std::string n = !undefs.empty() && rng.Chance(50) ? undefs[0] : "MQ_NEVER";
        s += "#ifndef " + n + "\n" + text + "#else\n" + Junk() + "\n#endif\n";
        break;
      }
      case 4: s += If(false) + "\n" + Junk() + "\n#endif\n" + text; break;
      case 5:
        s += If(true) + "\n" + If(false) + "\n" + Junk() + "\n#else\n" + text + "#endif\n#endif\n";
        break;
      case 6: s += If(true) + "\n" + text + "#elif " + Truth(rng.Chance(50)) + "\n" + Junk() + "\n#endif\n"; break;
      default: s += text;
    }
    if (depth == 0) {
      for (const std::string& d : defined)
        if (rng.Chance(30)) {
          s += "#undef " + d + "\n";
          freed.push_back(d);
        }
      defined.clear();
      if (!helpers.empty() && rng.Chance(8)) {
        const std::string h = *helpers.begin();
        s += "#undef " + h + "\n";
        helpers.erase(h);
      }
    }
    return s;
  }
  // A name through an object-like macro (a type, a qualifier), inside a
  // statement only.
  std::string Alias(const std::string& name, int percent) {
    if (sink == nullptr || noMacro != 0 || name.empty() || !rng.Chance(percent)) return name;
    const std::string alias = "TY_" + name;
    if (!helpers.count(alias)) {
      helpers.insert(alias);
      Emit(Define(alias, "", name));
    }
    return alias;
  }
  // An assignment as a function-like macro of its two sides.
  std::string Assignment(const std::string& l, const std::string& op, const std::string& r) {
    static const std::map<std::string, const char*> kNames = {{"=", "SET"},        {"+=", "ADD_TO"}, {"-=", "SUB_FROM"},
                                                              {"*=", "MUL_BY"},    {"/=", "DIV_BY"}, {"%=", "MOD_BY"}};
    const auto name = kNames.find(op);
    if (name == kNames.end() || !rng.Chance(8)) return l + " " + op + " " + r;
    return Helper(name->second, "lhs, rhs", "lhs " + op + " (rhs)", {l, r});
  }
  // A helper function's definition, maybe inside a conditional group.
  std::string Top(const std::string& text) {
    visible.clear();  // (the function's own helpers are #undef'ed at its end)
    switch (rng.Int(8)) {
      case 0: return If(true) + "\n" + text + "#else\n" + Junk() + "\n#endif\n";
      case 1: return "#ifndef MQ_NEVER\n" + text + "#endif\n";
      case 2: return If(false) + "\n" + Junk() + "\n#elif " + Truth(true) + "\n" + text + "#endif\n";
      default: return text;
    }
  }
  void Begin() {
    helpers.clear();
    freed.clear();
    defined.clear();
  }
  std::string End() {
    std::string s;
    for (const std::string& h : helpers) s += "#undef " + h + "\n";
    helpers.clear();
    return s;
  }
};

std::string Macros::Expr(const Printer& pr, const Node& n) {
  // (a sampler is read by the lookup alone)
  const bool pure = Pure(n) && !(n.k == K::kVar && pr.p.vars[n.id].kind == VK::kSampler);
  // the whole node as an object-like macro, defined before the statement
  const bool hoist = pure && n.t.Plain() && n.k != K::kLit && rng.Chance(6);
  if (hoist) ++inDefine;
  std::string s;
  switch (n.k) {
    case K::kLit:
      if ((n.t == Sc(B::kI) || n.t == Sc(B::kF)) && n.lit[0] >= 0 && rng.Chance(15)) {
        // a macro of the head (or GL_ES) of the same value
        const std::string* name = nullptr;
        static const std::string kGlEs = "GL_ES";
        if (n.lit[0] == 1) name = &kGlEs;
        for (const auto& c : conds)
          if (c.second == n.lit[0] && rng.Chance(60)) name = &c.first;
        if (name) s = n.t.b == B::kI ? *name : "float(" + *name + ")";
      }
      if (s.empty() && n.t.Scalar() && rng.Chance(25)) {
        const std::string lit = Spelling(n.t.b, n.lit[0], pr.Plain(n));
        std::string name = Fresh("MK");
        if (rng.Chance(15)) {
          Emit(Define(name, "", Pick({"(1.0 +", "undefined_value", "vec5(0)"})));
          Emit(Pick({"#undef ", "# undef "}) + name);
        }
        Emit(Define(name, "", lit));
        if (rng.Chance(15)) Emit(Define(name, "", lit));  // the same definition again
        if (depth > 0 && !inDefine) defined.push_back(name);
        if (rng.Chance(25)) {
          // a macro defined by another
          const std::string outer = "MK" + std::to_string(names++);
          Emit(Define(outer, "", name));
          name = outer;
        }
        s = name;
      }
      if (s.empty() && n.t.Scalar()) s = Spelling(n.t.b, n.lit[0], pr.Plain(n));
      break;
    case K::kBin: {
      static const std::map<std::string, const char*> kOps = {
          {"+", "ADD"}, {"-", "SUB"}, {"*", "MUL"}, {"/", "DIV"}, {"%", "MOD"}, {"<", "LT"}, {"<=", "LE"},
          {">", "GT"},  {">=", "GE"}, {"==", "EQ"}, {"!=", "NE"}, {"&&", "AND"}, {"||", "OR"}, {"^^", "XOR"}};
      const auto op = kOps.find(n.op);
      if (op != kOps.end() && rng.Chance(30)) {
        const std::string a = pr.Expr(*n.a[0]), b = pr.Expr(*n.a[1]);
        s = Helper(op->second, "a, b", "((a) " + n.op + " (b))", {a, b});
      }
      break;
    }
    case K::kSwz:
    case K::kField:
      if (rng.Chance(10)) {
        // a swizzle or member name as an argument
        std::string sel = n.op;
        if (n.k == K::kSwz) {
          sel.clear();
          for (int c : n.sw) sel += "xyzw"[c];
        }
        s = Helper(n.k == K::kSwz ? "SWZ" : "FIELD", "v, f", "(v).f", {pr.Expr(*n.a[0]), sel});
      }
      break;
    case K::kTer:
      if (rng.Chance(35)) {
        const std::string c = pr.Expr(*n.a[0]), x = pr.Expr(*n.a[1]), y = pr.Expr(*n.a[2]);
        s = Helper("SEL", "c, x, y", "((c) ? (x) : (y))", {c, x, y});
      }
      break;
    case K::kCall:
      if (n.a.size() >= 1 && n.a.size() <= 3 && rng.Chance(20)) {
        std::vector<std::string> args{n.op};
        for (size_t i = 0; i < n.a.size(); ++i) args.push_back(pr.Arg(n, i));
        const char* params[] = {"f, x", "f, x, y", "f, x, y, z"};
        const char* bodies[] = {"f(x)", "f(x, y)", "f(x, y, z)"};
        const size_t k = n.a.size() - 1;
        s = Helper("CALL" + std::to_string(k + 1), params[k], bodies[k], args);
      } else if (rng.Chance(8)) {
        // the built-in under another name: texture2D for texture in ES 3.00
        // and the other way round, an alias, or the name itself
        std::string alias = "FN_" + n.op;
        if (n.op == "texture" && es300) alias = "texture2D";
        if (n.op == "texture2D" && !es300) alias = "texture";
        if (rng.Chance(20)) alias = n.op;
        s = CallAs(pr, n, alias);
      }
      break;
    case K::kVar: {
      // a function-like macro of a variable's name: the name, never
      // followed by a parenthesis, stays the variable
      const Var& v = pr.p.vars[n.id];
      if (v.name.find('.') == std::string::npos && v.kind != VK::kBuiltin && !helpers.count(v.name) && rng.Chance(3)) {
        helpers.insert(v.name);
        Emit(Define(v.name, "x", "(x) * 2"));
      }
      break;
    }
    case K::kUCall:
      if (rng.Chance(8)) s = CallAs(pr, n, "FN_" + n.op);
      break;
    default: break;
  }
  if (s.empty()) s = pr.Plain(n);
  if (hoist) {
    --inDefine;
    const std::string name = Fresh("ME");
    Emit(Define(name, "", "(" + s + ")"));
    if (depth > 0 && !inDefine) defined.push_back(name);
    return name;
  }
  if (n.t.Plain() && n.t.b != B::kB && pure && rng.Chance(4)) {
    // the parameter twice: x * 0 + x is x
    const char* zero = n.t.b == B::kF ? "0.0" : n.t.b == B::kI ? "0" : "0u";
    const std::string name = n.t.b == B::kF ? "KEEPF" : n.t.b == B::kI ? "KEEPI" : "KEEPU";
    return Helper(name, "x", std::string("((x) * ") + zero + " + (x))", {s});
  }
  if (pure && rng.Chance(3)) {
    // a parameter never used: its argument is dropped unread
    return Helper("FIRST", "x, unused", "(x)", {s, Pick({"vec9(1, , 2)", "1.0 + undefined_name", "(a, (b, c))"})});
  }
  return s;
}

std::string Printer::Expr(const Node& n) const {
  if (m && m->noMacro == 0) return m->Expr(*this, n);
  return Plain(n);
}
std::string Printer::LValueExpr(const Node& n) const {
  if (m) ++m->noMacro;
  std::string s = Expr(n);
  if (m) --m->noMacro;
  return s;
}
void Printer::Stmt(const St& s, int ind, std::string& o) const {
  if (!m) return StmtText(s, ind, o);
  o += m->Statement([&](std::string& t) { StmtText(s, ind, t); }, ind);
}
std::string Printer::TypeText(const Ty& t) const { return m ? m->Alias(TypeName(t), 5) : TypeName(t); }
std::string Printer::Precision(const std::string& prec) const {
  if (!m || prec.empty()) return prec;
  return m->Alias(prec.substr(0, prec.size() - 1), 10) + " ";
}
std::string Printer::Assignment(const std::string& l, const std::string& op, const std::string& r) const {
  return m ? m->Assignment(l, op, r) : l + " " + op + " " + r;
}
std::string Printer::Top(const std::string& definition) const { return m ? m->Top(definition) : definition; }
void Printer::Begin() const {
  if (m) m->Begin();
}
std::string Printer::End() const { return m ? m->End() : std::string(); }
void Printer::Return(const Node& result, std::string& o) const {
  if (!m) {
    o += "  return " + Expr(result) + ";\n";
    return;
  }
  o += m->Statement([&](std::string& t) { t += "  return " + Expr(result) + ";\n"; }, 1);
}

// ---------------------------------------------------------------- interpreter

struct Interp {
  Prog& p;

  static double Round(double x, B b) { return b == B::kF ? static_cast<double>(static_cast<float>(x)) : x; }

  // Applies `fn` to the arguments' components with the given accuracy,
  // carrying each argument's error into the result by evaluating at the ends
  // of its bound, and rejecting when `key` changes there.
  Val Apply(const std::vector<Val>& args, const Ty& t, Acc acc, const OpFn& fn, const KeyFn& key = nullptr) {
    Val r;
    if (p.bad) return r;
    std::vector<std::vector<double>> a;
    for (const Val& v : args) a.push_back(v.v);
    if (!fn(a, r.v)) {
      p.Reject("undefined operation");
      return r;
    }
    const size_t n = r.v.size();
    r.e.assign(n, 0.0);
    std::vector<double> k0;
    if (key) {
      key(a, k0);
      for (double k : k0)
        if (std::isnan(k)) {
          p.Reject("decision too close to call");
          return r;
        }
    }
    double magnitude = 0;
    int bits = 0;
    for (const Val& v : args)
      for (double x : v.v) {
        magnitude = std::max(magnitude, std::fabs(x));
        bits = std::max(bits, SignificantBits(x));
      }
    for (size_t i = 0; i < args.size(); ++i) {
      for (size_t j = 0; j < args[i].v.size(); ++j) {
        const double e = args[i].e[j];
        if (e == 0) continue;
        for (double sgn : {-1.0, 1.0}) {
          std::vector<std::vector<double>> b = a;
          b[i][j] = a[i][j] + sgn * e;
          std::vector<double> out;
          if (!fn(b, out)) {
            p.Reject("undefined operation near its argument");
            return r;
          }
          for (size_t c = 0; c < n; ++c) r.e[c] = std::max(r.e[c], std::fabs(out[c] - r.v[c]) * 1.25);
          if (key) {
            b[i][j] = a[i][j] + sgn * (2 * e + std::fabs(a[i][j]) * 0x1p-20);
            std::vector<double> k1;
            if (!fn(b, out)) {
              p.Reject("undefined operation near its argument");
              return r;
            }
            key(b, k1);
            if (k1 != k0) {
              p.Reject("decision within the error bound");
              return r;
            }
          }
        }
      }
    }
    // sum the contributions of several inexact arguments (a bound, not the max)
    int inexact = 0;
    for (const Val& v : args)
      for (double e : v.e) inexact += e > 0;
    if (inexact > 1)
      for (double& e : r.e) e *= inexact;
    // Moving one argument at a time misses the product of two errors: a
    // product of two inexact zeros (asin(0) times something the target made
    // from asin(0)) moves by neither alone, yet its sign is the target's to
    // pick. So also move the inexact arguments together, each whole argument
    // one way (every product of two errors then adds up with one sign).
    std::vector<size_t> moved;
    for (size_t i = 0; i < args.size(); ++i)
      for (double e : args[i].e)
        if (e > 0) {
          moved.push_back(i);
          break;
        }
    if (inexact > 1 && moved.size() <= 4)
      for (unsigned pattern = 0; pattern < (1u << moved.size()); ++pattern) {
        std::vector<std::vector<double>> b = a;
        for (size_t m = 0; m < moved.size(); ++m) {
          const size_t i = moved[m];
          const double sgn = (pattern >> m) & 1 ? 1.0 : -1.0;
          for (size_t j = 0; j < args[i].v.size(); ++j) b[i][j] = a[i][j] + sgn * args[i].e[j];
        }
        std::vector<double> out;
        if (!fn(b, out)) {
          p.Reject("undefined operation near its argument");
          return r;
        }
        for (size_t c = 0; c < n; ++c) r.e[c] = std::max(r.e[c], std::fabs(out[c] - r.v[c]) * 1.25);
      }
    for (size_t c = 0; c < n; ++c) {
      const double exact = r.v[c];
      if (!std::isfinite(exact)) {
        p.Reject("not finite");
        return r;
      }
      r.v[c] = Round(exact, t.b);
      if (t.b == B::kF) {
        // the target may group the products and sums of an operation
        // otherwise: exact only while every operand is short enough that no
        // partial result rounds
        if (r.v[c] != exact || (args.size() > 1 && bits > 11) || SignificantBits(exact) > 22)
          r.e[c] += std::max({std::fabs(r.v[c]), magnitude, magnitude * magnitude}) * 0x1p-21;
        // the target's approximations of the transcendental built-ins are
        // good to about 14 bits
        if (acc == Acc::kApprox) r.e[c] += std::fabs(r.v[c]) * 0x1p-14 + 0x1p-15;
        if (acc == Acc::kLight || acc == Acc::kDivide) r.e[c] += std::fabs(r.v[c]) * 0x1p-20 + 0x1p-24;
        if (std::fabs(r.v[c]) > kLimit) p.Reject("value out of range");
      } else if (t.b != B::kB) {
        if (r.v[c] != std::trunc(r.v[c]) || std::fabs(r.v[c]) > kIntLimit) p.Reject("integer out of range");
        if (t.b == B::kU && r.v[c] < 0) p.Reject("negative unsigned value");
        if (r.e[c] > 0) p.Reject("inexact integer");
      }
    }
    return r;
  }

  // Component-wise: scalars of the arguments broadcast to the result's size.
  Val Wise(const std::vector<Val>& args, const Ty& t, Acc acc, std::function<bool(const double*, double&)> f,
           std::function<double(const double*)> key = nullptr) {
    const size_t n = static_cast<size_t>(Comps(t));
    auto pick = [n](const std::vector<std::vector<double>>& a, size_t c, double* x) {
      for (size_t i = 0; i < a.size(); ++i) x[i] = a[i].size() == 1 ? a[i][0] : a[i][c];
      (void)n;
    };
    OpFn fn = [=](const std::vector<std::vector<double>>& a, std::vector<double>& out) {
      out.assign(n, 0.0);
      double x[4];
      for (size_t c = 0; c < n; ++c) {
        pick(a, c, x);
        if (!f(x, out[c])) return false;
      }
      return true;
    };
    KeyFn kf = nullptr;
    if (key) {
      kf = [=](const std::vector<std::vector<double>>& a, std::vector<double>& out) {
        out.assign(n, 0.0);
        double x[4];
        for (size_t c = 0; c < n; ++c) {
          pick(a, c, x);
          out[c] = key(x);
        }
      };
    }
    return Apply(args, t, acc, fn, kf);
  }

  Val Ev(const Node& n) {
    if (p.bad) return Val{};
    ++p.steps;
    switch (n.k) {
      case K::kLit: return Val{n.lit, std::vector<double>(n.lit.size(), 0.0)};
      case K::kVar: {
        const Val& v = p.store[n.id];
        if (v.v.size() != static_cast<size_t>(Comps(n.t))) p.Reject("read of an unset variable");
        for (double x : v.v)
          if (std::isnan(x)) p.Reject("read of an unset component");
        return v;
      }
      case K::kIdx:
      case K::kField:
      case K::kSwz: {
        Val base = Ev(*n.a[0]);
        if (p.bad) return Val{};
        std::vector<int> at;
        if (!Offsets(n, at) || p.bad) return Val{};
        Val r;
        for (int o : at) {
          if (o < 0 || o >= static_cast<int>(base.v.size())) {
            p.Reject("index out of range");
            return Val{};
          }
          r.v.push_back(base.v[o]);
          r.e.push_back(base.e[o]);
        }
        return r;
      }
      case K::kUn: {
        Val x = Ev(*n.a[0]);
        if (n.op == "-") return Wise({x}, n.t, Acc::kExact, [](const double* a, double& o) { o = -a[0]; return true; });
        if (n.op == "!") return Wise({x}, n.t, Acc::kExact, [](const double* a, double& o) { o = a[0] != 0 ? 0 : 1; return true; });
        return Wise({x}, n.t, Acc::kExact, [](const double* a, double& o) { o = -a[0] - 1; return true; });
      }
      case K::kBin: return Binary(n);
      case K::kTer: {
        Val c = Ev(*n.a[0]);
        if (p.bad) return Val{};
        return Ev(*n.a[c.v[0] != 0 ? 1 : 2]);
      }
      case K::kCall: return Builtin(n);
      case K::kCtor: return Construct(n);
      case K::kUCall: {
        std::vector<Val> args;
        for (const NP& a : n.a) args.push_back(Ev(*a));
        return Invoke(n.id, args, nullptr);
      }
      case K::kStep: {
        int var = -1;
        std::vector<int> at;
        if (!Place(*n.a[0], var, at) || p.bad) return Val{};
        const Val cur = Ev(*n.a[0]);
        if (p.bad) return Val{};
        const double by = n.op == "++" ? 1.0 : -1.0;
        const Val next = Wise({cur}, n.t, Acc::kExact, [by](const double* x, double& o) { o = x[0] + by; return true; });
        if (p.bad) return Val{};
        StoreAt(var, at, next);
        return n.id ? cur : next;
      }
      case K::kSeq:
        Ev(*n.a[0]);
        return Ev(*n.a[1]);
      case K::kLen: return Val{{static_cast<double>(n.a[0]->t.arr)}, {0.0}};
    }
    return Val{};
  }

  // The components an index, member or swizzle node takes from its base.
  bool Offsets(const Node& n, std::vector<int>& at) {
    const Ty& bt = n.a[0]->t;
    if (n.k == K::kSwz) {
      for (int c : n.sw) at.push_back(c);
      return true;
    }
    if (n.k == K::kField) {
      int off = 0;
      const std::vector<Member>& ms = Members(bt.st);
      for (int i = 0; i < n.id; ++i) off += Comps(ms[i].t);
      for (int i = 0; i < Comps(ms[n.id].t); ++i) at.push_back(off + i);
      return true;
    }
    Val i = Ev(*n.a[1]);
    if (p.bad) return false;
    const int k = static_cast<int>(i.v[0]);
    const int count = bt.arr ? bt.arr : bt.Matrix() ? bt.cols : bt.rows;
    if (k < 0 || k >= count) {
      p.Reject("index out of range");
      return false;
    }
    const int size = Comps(n.t);
    for (int c = 0; c < size; ++c) at.push_back(k * size + c);
    return true;
  }

  Val Binary(const Node& n) {
    const std::string& op = n.op;
    if (op == "&&" || op == "||") {
      Val x = Ev(*n.a[0]);
      if (p.bad) return Val{};
      if ((op == "&&") == (x.v[0] == 0)) return x;  // short circuit
      return Ev(*n.a[1]);
    }
    Val x = Ev(*n.a[0]);
    Val y = Ev(*n.a[1]);
    if (p.bad) return Val{};
    const Ty& tx = n.a[0]->t;
    const Ty& ty = n.a[1]->t;
    if (op == "==" || op == "!=") {
      // whole values: every component; a float difference within the bound
      // is too close to call
      for (size_t c = 0; c < x.v.size(); ++c) {
        const double e = x.e[c] + y.e[c];
        if (e > 0 && std::fabs(x.v[c] - y.v[c]) <= 2 * e) {
          p.Reject("equality within the error bound");
          return Val{};
        }
      }
      const bool eq = x.v == y.v;
      return Val{{(eq == (op == "==")) ? 1.0 : 0.0}, {0.0}};
    }
    if (op == "<" || op == "<=" || op == ">" || op == ">=") {
      const double e = x.e[0] + y.e[0];
      if (e > 0 && std::fabs(x.v[0] - y.v[0]) <= 2 * e + std::fabs(x.v[0]) * 0x1p-20) {
        p.Reject("comparison within the error bound");
        return Val{};
      }
      const double a = x.v[0], b = y.v[0];
      const bool r = op == "<" ? a < b : op == "<=" ? a <= b : op == ">" ? a > b : a >= b;
      return Val{{r ? 1.0 : 0.0}, {0.0}};
    }
    if (op == "^^") return Val{{(x.v[0] != 0) != (y.v[0] != 0) ? 1.0 : 0.0}, {0.0}};
    if (op == "*" && (tx.Matrix() || ty.Matrix()) && !(tx.Scalar() || ty.Scalar())) {
      // linear algebra: matrix times matrix or vector, vector times matrix
      const int ar = tx.Matrix() ? tx.rows : 1, ac = tx.Matrix() ? tx.cols : tx.rows;
      const int br = ty.Matrix() ? ty.rows : ty.rows, bc = ty.Matrix() ? ty.cols : 1;
      const bool rowVector = !tx.Matrix();
      OpFn fn = [=](const std::vector<std::vector<double>>& a, std::vector<double>& out) {
        if (rowVector) {
          // v * m: result component j = dot(v, column j)
          out.assign(bc, 0.0);
          for (int j = 0; j < bc; ++j)
            for (int k = 0; k < br; ++k) out[j] += a[0][k] * a[1][j * br + k];
          return true;
        }
        out.assign(bc * ar, 0.0);
        for (int j = 0; j < bc; ++j)
          for (int i = 0; i < ar; ++i)
            for (int k = 0; k < ac; ++k) out[j * ar + i] += a[0][k * ar + i] * a[1][j * br + k];
        return true;
      };
      return Apply({x, y}, n.t, Acc::kExact, fn);
    }
    const B b = n.t.b;
    if (op == "+") return Wise({x, y}, n.t, Acc::kExact, [](const double* a, double& o) { o = a[0] + a[1]; return true; });
    if (op == "-") return Wise({x, y}, n.t, Acc::kExact, [](const double* a, double& o) { o = a[0] - a[1]; return true; });
    if (op == "*") return Wise({x, y}, n.t, Acc::kExact, [](const double* a, double& o) { o = a[0] * a[1]; return true; });
    if (op == "/") {
      if (b != B::kF) {
        return Wise({x, y}, n.t, Acc::kExact, [](const double* a, double& o) {
          if (a[1] == 0) return false;
          o = std::trunc(a[0] / a[1]);
          return true;
        });
      }
      bool powerOfTwo = true;
      for (size_t c = 0; c < y.v.size(); ++c) {
        int ex;
        powerOfTwo = powerOfTwo && y.e[c] == 0 && std::fabs(std::frexp(y.v[c], &ex)) == 0.5;
      }
      return Wise({x, y}, n.t, powerOfTwo ? Acc::kExact : Acc::kDivide, [](const double* a, double& o) {
        if (std::fabs(a[1]) < 0.125) return false;
        o = a[0] / a[1];
        return true;
      });
    }
    // % of integers: operands kept non-negative, divisor non-zero
    return Wise({x, y}, n.t, Acc::kExact, [](const double* a, double& o) {
      if (a[1] <= 0 || a[0] < 0) return false;
      o = a[0] - a[1] * std::trunc(a[0] / a[1]);
      return true;
    });
  }

  Val Construct(const Node& n) {
    std::vector<Val> args;
    for (const NP& a : n.a) args.push_back(Ev(*a));
    if (p.bad) return Val{};
    const Ty& t = n.t;
    if (t.arr || t.st >= 0) {
      Val r;
      for (const Val& a : args) {
        r.v.insert(r.v.end(), a.v.begin(), a.v.end());
        r.e.insert(r.e.end(), a.e.begin(), a.e.end());
      }
      return r;
    }
    const int want = Comps(t);
    if (t.Matrix() && args.size() == 1 && n.a[0]->t.Scalar()) {
      Val r{std::vector<double>(want, 0.0), std::vector<double>(want, 0.0)};
      for (int c = 0; c < std::min(t.cols, t.rows); ++c) {
        r.v[c * t.rows + c] = args[0].v[0];
        r.e[c * t.rows + c] = args[0].e[0];
      }
      return r;
    }
    if (t.Matrix() && args.size() == 1 && n.a[0]->t.Matrix()) {
      const Ty& s = n.a[0]->t;
      Val r{std::vector<double>(want, 0.0), std::vector<double>(want, 0.0)};
      for (int c = 0; c < t.cols; ++c)
        for (int q = 0; q < t.rows; ++q) {
          if (c < s.cols && q < s.rows) {
            r.v[c * t.rows + q] = args[0].v[c * s.rows + q];
            r.e[c * t.rows + q] = args[0].e[c * s.rows + q];
          } else {
            r.v[c * t.rows + q] = c == q ? 1.0 : 0.0;
          }
        }
      return r;
    }
    Val r;
    for (size_t i = 0; i < args.size(); ++i) {
      const B from = n.a[i]->t.b;
      for (size_t c = 0; c < args[i].v.size(); ++c) {
        double v = args[i].v[c];
        double e = args[i].e[c];
        if (t.b == B::kI || t.b == B::kU) {
          if (from == B::kF) {
            const double lo = std::trunc(v - 2 * e - std::fabs(v) * 0x1p-20), hi = std::trunc(v + 2 * e + std::fabs(v) * 0x1p-20);
            if (e > 0 && lo != hi) p.Reject("conversion to int within the error bound");
            v = std::trunc(v);
            e = 0;
          }
          if (t.b == B::kU && v < 0) p.Reject("negative to unsigned");
        }
        if (t.b == B::kB && from != B::kB) p.Reject("bool conversion");
        r.v.push_back(v);
        r.e.push_back(e);
      }
    }
    if (r.v.size() == 1 && want > 1) {
      r.v.assign(want, r.v[0]);
      r.e.assign(want, r.e[0]);
    }
    r.v.resize(want);
    r.e.resize(want);
    return r;
  }

  static double Sign(double x) { return x > 0 ? 1 : x < 0 ? -1 : 0; }

  Val Builtin(const Node& n) {
    if (n.op.rfind("texture", 0) == 0) {
      // the coordinates (and lod, gradients, bias) must have values
      for (size_t i = 1; i < n.a.size(); ++i) Ev(*n.a[i]);
      Vec4 c = p.textureColour;
      for (const Prog::Sampler& s : p.samplers)
        if (s.var == n.a[0]->id) c = s.colour;
      return Val{{c[0], c[1], c[2], c[3]}, {0.0, 0.0, 0.0, 0.0}};
    }
    if (n.op == "modf") {
      // the whole part goes to the out argument, the fraction is the value
      const Val x = Ev(*n.a[0]);
      int var = -1;
      std::vector<int> at;
      if (p.bad || !Place(*n.a[1], var, at) || p.bad) return Val{};
      if (p.store[var].v.size() != static_cast<size_t>(Comps(p.vars[var].t))) {
        p.Reject("write of an undeclared variable");  // (a reduction dropped it)
        return Val{};
      }
      const auto key = [](const double* v) { return std::trunc(v[0]); };
      const Val whole = Wise({x}, n.t, Acc::kExact, [](const double* v, double& o) { o = std::trunc(v[0]); return true; }, key);
      const Val part = Wise({x}, n.t, Acc::kExact, [](const double* v, double& o) { o = v[0] - std::trunc(v[0]); return true; }, key);
      if (p.bad) return Val{};
      StoreAt(var, at, whole);
      return part;
    }
    std::vector<Val> a;
    for (const NP& x : n.a) a.push_back(Ev(*x));
    if (p.bad) return Val{};
    const std::string& f = n.op;
    const Ty& t = n.t;
    using D = const double*;
    auto U1 = [&](double (*g)(double), Acc acc, double lo, double hi) {
      return Wise(a, t, acc, [=](D x, double& o) {
        if (!(x[0] >= lo && x[0] <= hi)) return false;
        o = g(x[0]);
        return true;
      });
    };
    constexpr double kBig = 1e9;
    if (f == "radians") return Wise(a, t, Acc::kLight, [](D x, double& o) { o = x[0] * (M_PI / 180.0); return true; });
    if (f == "degrees") return Wise(a, t, Acc::kLight, [](D x, double& o) { o = x[0] * (180.0 / M_PI); return true; });
    if (f == "sin") return U1([](double x) { return std::sin(x); }, Acc::kApprox, -8, 8);
    if (f == "cos") return U1([](double x) { return std::cos(x); }, Acc::kApprox, -8, 8);
    if (f == "tan") return U1([](double x) { return std::tan(x); }, Acc::kApprox, -1.3, 1.3);
    if (f == "asin" || f == "acos") {
      Val r = f == "asin" ? U1([](double x) { return std::asin(x); }, Acc::kApprox, -0.8, 0.8)
                          : U1([](double x) { return std::acos(x); }, Acc::kApprox, -0.8, 0.8);
      // The target computes both from one cubic in |x| times sqrt(1 - |x|),
      // good to 6.8e-5 absolute (asin(0) is 6.76e-5 there).
      if (!p.bad)
        for (double& e : r.e) e += 7e-5;
      return r;
    }
    if (f == "atan" && a.size() == 1) return U1([](double x) { return std::atan(x); }, Acc::kApprox, -kBig, kBig);
    if (f == "exp") return U1([](double x) { return std::exp(x); }, Acc::kApprox, -4, 4);
    if (f == "exp2") return U1([](double x) { return std::exp2(x); }, Acc::kApprox, -6, 6);
    if (f == "log") return U1([](double x) { return std::log(x); }, Acc::kApprox, 0.2, kBig);
    if (f == "log2") return U1([](double x) { return std::log2(x); }, Acc::kApprox, 0.2, kBig);
    if (f == "sqrt") return U1([](double x) { return std::sqrt(x); }, Acc::kApprox, 0.2, kBig);
    if (f == "inversesqrt") return U1([](double x) { return 1 / std::sqrt(x); }, Acc::kApprox, 0.2, kBig);
    if (f == "sinh") return U1([](double x) { return std::sinh(x); }, Acc::kApprox, -3, 3);
    if (f == "cosh") return U1([](double x) { return std::cosh(x); }, Acc::kApprox, -3, 3);
    if (f == "tanh") return U1([](double x) { return std::tanh(x); }, Acc::kApprox, -kBig, kBig);
    if (f == "asinh") return U1([](double x) { return std::asinh(x); }, Acc::kApprox, -kBig, kBig);
    if (f == "acosh") return U1([](double x) { return std::acosh(x); }, Acc::kApprox, 1.1, kBig);
    if (f == "atanh") return U1([](double x) { return std::atanh(x); }, Acc::kApprox, -0.8, 0.8);
    if (f == "abs") return Wise(a, t, Acc::kExact, [](D x, double& o) { o = std::fabs(x[0]); return true; });
    if (f == "sign") return Wise(a, t, Acc::kExact, [](D x, double& o) { o = Sign(x[0]); return true; }, [](D x) { return Sign(x[0]); });
    if (f == "floor") return Wise(a, t, Acc::kExact, [](D x, double& o) { o = std::floor(x[0]); return true; }, [](D x) { return std::floor(x[0]); });
    if (f == "ceil") return Wise(a, t, Acc::kExact, [](D x, double& o) { o = std::ceil(x[0]); return true; }, [](D x) { return std::ceil(x[0]); });
    if (f == "trunc") return Wise(a, t, Acc::kExact, [](D x, double& o) { o = std::trunc(x[0]); return true; }, [](D x) { return std::trunc(x[0]); });
    if (f == "fract") return Wise(a, t, Acc::kExact, [](D x, double& o) { o = x[0] - std::floor(x[0]); return true; }, [](D x) { return std::floor(x[0]); });
    if (f == "round" || f == "roundEven") {
      const bool even = f == "roundEven";
      return Wise(a, t, Acc::kExact, [even](D x, double& o) {
        if (!even && x[0] - std::floor(x[0]) == 0.5) return false;  // halves: either neighbour
        o = even ? std::nearbyint(x[0]) : std::round(x[0]);
        return true;
      }, [](D x) { return std::floor(x[0] + 0.5); });
    }
    if (f == "atan") {
      return Wise(a, t, Acc::kApprox, [](D x, double& o) {
        if (std::fabs(x[0]) < 0.0625 && std::fabs(x[1]) < 0.0625) return false;
        // On the negative x axis the sign of a zero y picks pi or -pi; the
        // language leaves the sign of the zeros that ceil, trunc and folded
        // constants make open, and the target does not keep it.
        if (x[1] < 0 && x[0] == 0) return false;
        o = std::atan2(x[0], x[1]);
        return true;
      }, [](D x) { return x[1] < 0 ? Sign(x[0]) : 0.0; });
    }
    if (f == "pow") {
      return Wise(a, t, Acc::kApprox, [](D x, double& o) {
        if (x[0] < 0.2) return false;
        o = std::pow(x[0], x[1]);
        return true;
      });
    }
    if (f == "mod") {
      return Wise(a, t, Acc::kDivide, [](D x, double& o) {
        if (std::fabs(x[1]) < 0.125) return false;
        o = x[0] - x[1] * std::floor(x[0] / x[1]);
        return true;
      }, [](D x) {
        // the quotient rounds on the target: an exact integer quotient is
        // too close to call unless the divisor is a power of two
        const double q = x[0] / x[1];
        int ex;
        const bool pow2 = std::fabs(std::frexp(x[1], &ex)) == 0.5;
        if (!pow2 && std::fabs(q - std::round(q)) <= std::fabs(q) * 0x1p-19) return std::nan("");
        return std::floor(q);
      });
    }
    if (f == "min" || f == "max") {
      const bool mn = f == "min";
      return Wise(a, t, Acc::kExact, [mn](D x, double& o) { o = mn ? std::min(x[0], x[1]) : std::max(x[0], x[1]); return true; });
    }
    if (f == "clamp") {
      return Wise(a, t, Acc::kExact, [](D x, double& o) {
        if (x[1] > x[2]) return false;
        o = std::min(std::max(x[0], x[1]), x[2]);
        return true;
      });
    }
    if (f == "step") return Wise(a, t, Acc::kExact, [](D x, double& o) { o = x[1] < x[0] ? 0 : 1; return true; }, [](D x) { return x[1] < x[0] ? 0.0 : 1.0; });
    if (f == "mix" && n.a[2]->t.b == B::kB) return Wise(a, t, Acc::kExact, [](D x, double& o) { o = x[2] != 0 ? x[1] : x[0]; return true; });
    if (f == "mix") return Wise(a, t, Acc::kExact, [](D x, double& o) { o = x[0] * (1 - x[2]) + x[1] * x[2]; return true; });
    if (f == "smoothstep") {
      return Wise(a, t, Acc::kLight, [](D x, double& o) {
        if (x[1] - x[0] < 0.125) return false;
        double u = std::min(std::max((x[2] - x[0]) / (x[1] - x[0]), 0.0), 1.0);
        o = u * u * (3 - 2 * u);
        return true;
      });
    }
    if (f == "matrixCompMult") return Wise(a, t, Acc::kExact, [](D x, double& o) { o = x[0] * x[1]; return true; });
    if (f == "lessThan" || f == "lessThanEqual" || f == "greaterThan" || f == "greaterThanEqual" || f == "equal" ||
        f == "notEqual") {
      for (size_t c = 0; c < a[0].v.size(); ++c) {
        const double e = a[0].e[c] + a[1].e[c];
        if (e > 0 && std::fabs(a[0].v[c] - a[1].v[c]) <= 2 * e + std::fabs(a[0].v[c]) * 0x1p-20) {
          p.Reject("comparison within the error bound");
          return Val{};
        }
      }
      const int k = f == "lessThan" ? 0 : f == "lessThanEqual" ? 1 : f == "greaterThan" ? 2 : f == "greaterThanEqual" ? 3 : f == "equal" ? 4 : 5;
      return Wise(a, t, Acc::kExact, [k](D x, double& o) {
        const bool r[] = {x[0] < x[1], x[0] <= x[1], x[0] > x[1], x[0] >= x[1], x[0] == x[1], x[0] != x[1]};
        o = r[k] ? 1 : 0;
        return true;
      });
    }
    if (f == "not") return Wise(a, t, Acc::kExact, [](D x, double& o) { o = x[0] != 0 ? 0 : 1; return true; });
    if (f == "any" || f == "all") {
      const bool any = f == "any";
      bool r = !any;
      for (double v : a[0].v) r = any ? (r || v != 0) : (r && v != 0);
      return Val{{r ? 1.0 : 0.0}, {0.0}};
    }
    const size_t m = a[0].v.size();
    auto Dot = [](const std::vector<double>& x, const std::vector<double>& y) {
      double s = 0;
      for (size_t i = 0; i < x.size(); ++i) s += x[i] * y[i];
      return s;
    };
    using VV = std::vector<std::vector<double>>;
    if (f == "dot") return Apply(a, t, Acc::kExact, [&](const VV& x, std::vector<double>& o) { o = {Dot(x[0], x[1])}; return true; });
    if (f == "length") {
      return Apply(a, t, Acc::kApprox, [&](const VV& x, std::vector<double>& o) {
        const double s = Dot(x[0], x[0]);
        if (s < 0.0625) return false;
        o = {std::sqrt(s)};
        return true;
      });
    }
    if (f == "distance") {
      return Apply(a, t, Acc::kApprox, [&](const VV& x, std::vector<double>& o) {
        double s = 0;
        for (size_t i = 0; i < m; ++i) s += (x[0][i] - x[1][i]) * (x[0][i] - x[1][i]);
        if (s < 0.0625) return false;
        o = {std::sqrt(s)};
        return true;
      });
    }
    if (f == "normalize") {
      return Apply(a, t, Acc::kApprox, [&](const VV& x, std::vector<double>& o) {
        const double s = Dot(x[0], x[0]);
        if (s < 0.0625) return false;
        o = x[0];
        for (double& v : o) v /= std::sqrt(s);
        return true;
      });
    }
    if (f == "cross") {
      return Apply(a, t, Acc::kExact, [](const VV& x, std::vector<double>& o) {
        const auto& u = x[0];
        const auto& v = x[1];
        o = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        return true;
      });
    }
    if (f == "reflect") {
      return Apply(a, t, Acc::kExact, [&](const VV& x, std::vector<double>& o) {
        const double d = Dot(x[1], x[0]);
        o = x[0];
        for (size_t i = 0; i < m; ++i) o[i] -= 2 * d * x[1][i];
        return true;
      });
    }
    if (f == "faceforward") {
      return Apply(a, t, Acc::kExact, [&](const VV& x, std::vector<double>& o) {
        const double d = Dot(x[2], x[1]);
        if (std::fabs(d) < 0x1p-10) return false;
        o = x[0];
        if (d >= 0)
          for (double& v : o) v = -v;
        return true;
      }, [&](const VV& x, std::vector<double>& o) { o = {Dot(x[2], x[1]) < 0 ? 1.0 : 0.0}; });
    }
    if (f == "refract") {
      return Apply(a, t, Acc::kApprox, [&](const VV& x, std::vector<double>& o) {
        const double d = Dot(x[1], x[0]), eta = x[2][0];
        const double k = 1 - eta * eta * (1 - d * d);
        if (std::fabs(k) < 0x1p-8) return false;
        o.assign(m, 0.0);
        if (k < 0) return true;
        for (size_t i = 0; i < m; ++i) o[i] = eta * x[0][i] - (eta * d + std::sqrt(k)) * x[1][i];
        return true;
      }, [&](const VV& x, std::vector<double>& o) {
        const double d = Dot(x[1], x[0]), eta = x[2][0];
        o = {1 - eta * eta * (1 - d * d) < 0 ? 1.0 : 0.0};
      });
    }
    if (f == "transpose") {
      const Ty s = n.a[0]->t;
      return Apply(a, t, Acc::kExact, [s](const VV& x, std::vector<double>& o) {
        o.assign(s.cols * s.rows, 0.0);
        for (int c = 0; c < s.cols; ++c)
          for (int r = 0; r < s.rows; ++r) o[r * s.cols + c] = x[0][c * s.rows + r];
        return true;
      });
    }
    if (f == "outerProduct") {
      const int rows = t.rows, cols = t.cols;
      return Apply(a, t, Acc::kExact, [rows, cols](const VV& x, std::vector<double>& o) {
        o.assign(rows * cols, 0.0);
        for (int c = 0; c < cols; ++c)
          for (int r = 0; r < rows; ++r) o[c * rows + r] = x[0][r] * x[1][c];
        return true;
      });
    }
    if (f == "determinant" || f == "inverse") {
      const int q = n.a[0]->t.cols;
      const bool inv = f == "inverse";
      Val r = Apply(a, t, inv ? Acc::kDivide : Acc::kExact, [q, inv](const VV& x, std::vector<double>& o) {
        double m4[4][8];
        for (int r = 0; r < q; ++r)
          for (int c = 0; c < q; ++c) {
            m4[r][c] = x[0][c * q + r];
            m4[r][q + c] = r == c ? 1 : 0;
          }
        double det = 1;
        for (int c = 0; c < q; ++c) {
          int piv = c;
          for (int r = c + 1; r < q; ++r)
            if (std::fabs(m4[r][c]) > std::fabs(m4[piv][c])) piv = r;
          if (m4[piv][c] == 0) {
            det = 0;
            break;
          }
          if (piv != c) {
            for (int k = 0; k < 2 * q; ++k) std::swap(m4[c][k], m4[piv][k]);
            det = -det;
          }
          det *= m4[c][c];
          const double d = m4[c][c];
          for (int k = 0; k < 2 * q; ++k) m4[c][k] /= d;
          for (int r = 0; r < q; ++r)
            if (r != c) {
              const double g = m4[r][c];
              for (int k = 0; k < 2 * q; ++k) m4[r][k] -= g * m4[c][k];
            }
        }
        if (!inv) {
          o = {det};
          return true;
        }
        if (std::fabs(det) < 0.125) return false;
        o.assign(q * q, 0.0);
        for (int c = 0; c < q; ++c)
          for (int r = 0; r < q; ++r) o[c * q + r] = m4[r][q + c];
        return true;
      });
      // The target expands by cofactors in single precision: each of the q!
      // products of q entries rounds at its own magnitude, and their sum may
      // cancel far below it, so the determinant is good only to those
      // products' rounding (an inverse divides its cofactors' rounding by
      // the determinant).
      if (!p.bad && t.b == B::kF && !a.empty()) {
        double m = 0;
        for (double x : a[0].v) m = std::max(m, std::fabs(x));
        double factorial = 1;
        for (int k = 2; k <= q; ++k) factorial *= k;
        const double products = factorial * std::pow(std::max(m, 1.0), q) * 0x1p-22;
        if (!inv) {
          r.e[0] += products;
        } else {
          // an entry is a cofactor over the determinant, and |det| >= 0.125
          // here (nearer singular matrices are not generated)
          const double cofactors = products / std::max(m, 1.0);
          for (size_t c = 0; c < r.e.size(); ++c) r.e[c] += (cofactors + std::fabs(r.v[c]) * products) * 8;
        }
      }
      return r;
    }
    p.Reject("unknown built-in");
    return Val{};
  }

  // ------------------------------------------------------------ l-values

  // The variable and the components an l-value names.
  bool Place(const Node& n, int& var, std::vector<int>& at) {
    if (n.k == K::kVar) {
      var = n.id;
      for (int i = 0; i < Comps(n.t); ++i) at.push_back(i);
      return true;
    }
    std::vector<int> outer;
    if (!Place(*n.a[0], var, outer)) return false;
    std::vector<int> inner;
    if (!Offsets(n, inner)) return false;
    for (int i : inner) {
      if (i < 0 || i >= static_cast<int>(outer.size())) {
        p.Reject("index out of range");
        return false;
      }
      at.push_back(outer[i]);
    }
    return true;
  }

  void Store(const Node& lhs, const Val& v) {
    int var = -1;
    std::vector<int> at;
    if (!Place(lhs, var, at) || p.bad) return;
    StoreAt(var, at, v);
  }

  // Stores v in the components at of variable var (a place worked out
  // before, as an out argument's is at the call).
  void StoreAt(int var, const std::vector<int>& at, const Val& v) {
    Val& dst = p.store[var];
    if (dst.v.size() != static_cast<size_t>(Comps(p.vars[var].t))) {
      dst.v.assign(Comps(p.vars[var].t), std::nan(""));
      dst.e.assign(dst.v.size(), 0.0);
    }
    for (size_t i = 0; i < at.size(); ++i) {
      dst.v[at[i]] = v.v[i];
      dst.e[at[i]] = v.e[i];
    }
  }

  // ------------------------------------------------------------ statements

  enum class Flow { kNext, kBreak, kContinue, kDiscard, kReturn };
  Val returned;  // the value of the last return

  Flow Run(const std::vector<St>& b) {
    for (const St& s : b) {
      const Flow f = Exec(s);
      if (p.bad) return Flow::kNext;
      if (f != Flow::kNext) return f;
    }
    return Flow::kNext;
  }

  // Trips of the loop nest running (counted only in programs with the loop
  // shapes, which keep a nest at 25 trips).
  int nestDepth = 0, nestTrips = 0;
  struct Nest {
    Interp& in;
    explicit Nest(Interp& i) : in(i) {
      if (in.nestDepth++ == 0) in.nestTrips = 0;
    }
    ~Nest() { --in.nestDepth; }
  };
  bool Trip() {
    if (p.loopShapes && ++nestTrips > 25) p.Reject("too many trips in a loop nest");
    return !p.bad;
  }

  // A loop of the later loop shapes, as the language runs it: the condition
  // before each trip (a do loop's after it), a continue going on to a for
  // loop's step and to the condition.
  Flow ShapedLoop(const St& s) {
    const LoopShape& l = *s.shape;
    const Nest nest{*this};
    Run(l.init);
    for (bool first = true;; first = false) {
      if (p.bad) return Flow::kNext;
      if (s.k != SK::kDo || !first) {
        const Val c = Ev(*l.cond);
        if (p.bad || c.v[0] == 0) return Flow::kNext;
      }
      if (!Trip()) return Flow::kNext;
      Run(l.top);
      const Flow f = p.bad ? Flow::kNext : Run(s.body);
      if (p.bad) return Flow::kNext;
      if (f == Flow::kDiscard || f == Flow::kReturn) return f;
      if (f == Flow::kBreak) return Flow::kNext;
      if (f == Flow::kNext) Run(l.tail);
      if (s.k == SK::kFor && !p.bad) Exec(l.step);
    }
  }

  Flow Exec(const St& s) {
    if (++p.steps > 200000) {
      p.Reject("too long");
      return Flow::kNext;
    }
    switch (s.k) {
      case SK::kDecl:
        if (s.rhs) {
          p.store[s.var] = Ev(*s.rhs);
        } else {
          p.store[s.var].v.assign(Comps(p.vars[s.var].t), std::nan(""));
          p.store[s.var].e.assign(Comps(p.vars[s.var].t), 0.0);
        }
        return Flow::kNext;
      case SK::kAssign: {
        if (s.op == "=") {
          // The left side's place (its run-time indices) is worked out
          // before the right side runs, as the translator does.
          int var = -1;
          std::vector<int> at;
          if (!Place(*s.lhs, var, at) || p.bad) return Flow::kNext;
          const Val rhs = Ev(*s.rhs);
          if (!p.bad) StoreAt(var, at, rhs);
          return Flow::kNext;
        }
        Val rhs = Ev(*s.rhs);
        Val cur = Ev(*s.lhs);
        if (p.bad) return Flow::kNext;
        Node tmp;
        tmp.k = K::kBin;
        tmp.t = s.lhs->t;
        tmp.op = s.op.substr(0, 1);
        Val r = Combine(tmp.op, s.lhs->t, s.rhs->t, cur, rhs);
        Store(*s.lhs, r);
        return Flow::kNext;
      }
      case SK::kIf: {
        Val c = Ev(*s.cond);
        if (p.bad) return Flow::kNext;
        return Run(c.v[0] != 0 ? s.body : s.other);
      }
      case SK::kFor:
      case SK::kWhile:
      case SK::kDo: {
        if (s.shape) return ShapedLoop(s);
        const Val bv = Ev(*s.bound);
        if (p.bad) return Flow::kNext;
        const int bound = static_cast<int>(bv.v[0]);
        const Nest nest{*this};
        for (int i = 0; s.k == SK::kDo ? true : i < bound; ++i) {
          if (!Trip()) return Flow::kNext;
          p.store[s.var] = Val{{static_cast<double>(s.down ? bound - 1 - i : i)}, {0.0}};
          const Flow f = Run(s.body);
          if (p.bad) return Flow::kNext;
          if (f == Flow::kDiscard || f == Flow::kReturn) return f;
          if (f == Flow::kBreak) break;
          if (s.step) Ev(*s.step);
          if (p.bad) return Flow::kNext;
          if (s.k == SK::kDo && i + 1 >= bound) break;
        }
        return Flow::kNext;
      }
      case SK::kExpr: Ev(*s.rhs); return Flow::kNext;
      case SK::kBreak: return Flow::kBreak;
      case SK::kContinue: return Flow::kContinue;
      case SK::kDiscard: p.discarded = true; return Flow::kDiscard;
      case SK::kSwitch: {
        const Val sv = Ev(*s.cond);
        if (p.bad) return Flow::kNext;
        const int sel = static_cast<int>(sv.v[0]);
        int start = -1;
        for (size_t c = 0; c < s.body.size() && start < 0; ++c)
          for (int l : s.body[c].labels)
            if (l == sel) start = static_cast<int>(c);
        for (size_t c = 0; c < s.body.size() && start < 0; ++c)
          for (int l : s.body[c].labels)
            if (l == -1) start = static_cast<int>(c);
        if (start < 0) return Flow::kNext;
        for (size_t c = start; c < s.body.size(); ++c) {
          const Flow f = Run(s.body[c].body);
          if (p.bad || f != Flow::kNext) return f;
          if (s.body[c].breaks) break;
        }
        return Flow::kNext;
      }
      case SK::kCase: return Flow::kNext;
      case SK::kReturn: {
        const Flow f = Run(s.body);
        if (p.bad) return Flow::kNext;
        (void)f;
        returned = s.rhs ? Ev(*s.rhs) : Val{};
        return Flow::kReturn;
      }
      case SK::kCall: {
        const Func& fn = p.funcs[s.var];
        // x[i] = f(...): the assigned place is worked out first, so an out
        // argument that changes i does not move where the result goes.
        int lhs_var = -1;
        std::vector<int> lhs_at;
        if (s.lhs && (!Place(*s.lhs, lhs_var, lhs_at) || p.bad)) return Flow::kNext;
        // The arguments are evaluated once, in order, before the call: an
        // out or inout argument's place too (r[k] copies back to the
        // element k named then, whatever an earlier out argument did to k).
        std::vector<Val> args;
        std::vector<int> vars(s.args.size(), -1);
        std::vector<std::vector<int>> places(s.args.size());
        for (size_t i = 0; i < s.args.size(); ++i) {
          args.push_back(fn.params[i].second == PQ::kOut ? Val{} : Ev(*s.args[i]));
          if (fn.params[i].second != PQ::kIn && !Place(*s.args[i], vars[i], places[i])) vars[i] = -1;
        }
        if (p.bad) return Flow::kNext;
        std::vector<Val> outs;
        Val r = Invoke(s.var, args, &outs);
        if (p.bad) return Flow::kNext;
        for (size_t i = 0; i < s.args.size(); ++i)
          if (fn.params[i].second != PQ::kIn && vars[i] >= 0) StoreAt(vars[i], places[i], outs[i]);
        if (s.lhs) StoreAt(lhs_var, lhs_at, r);
        return Flow::kNext;
      }
    }
    return Flow::kNext;
  }

  Val Combine(const std::string& op, const Ty& lt, const Ty& rt, const Val& cur, const Val& rhs) {
    Node n;
    n.k = K::kBin;
    n.t = lt;
    n.op = op;
    n.a.push_back(MakeNode(K::kLit, lt));
    n.a[0]->lit = cur.v;
    n.a.push_back(MakeNode(K::kLit, rt));
    n.a[1]->lit = rhs.v;
    // carry the bounds through a pair of stand-in variables
    const int a = static_cast<int>(p.store.size());
    p.store.push_back(cur);
    p.store.push_back(rhs);
    Var va;
    va.t = lt;
    Var vb;
    vb.t = rt;
    p.vars.push_back(va);
    p.vars.push_back(vb);
    n.a[0] = MakeNode(K::kVar, lt);
    n.a[0]->id = a;
    n.a[1] = MakeNode(K::kVar, rt);
    n.a[1]->id = a + 1;
    Val r = Binary(n);
    p.store.resize(a);
    p.vars.resize(a);
    return r;
  }

  Val Invoke(int f, const std::vector<Val>& args, std::vector<Val>* outs) {
    const Func& fn = p.funcs[f];
    for (size_t i = 0; i < fn.params.size(); ++i) {
      const int v = fn.params[i].first;
      if (fn.params[i].second == PQ::kOut) {
        p.store[v].v.assign(Comps(p.vars[v].t), std::nan(""));
        p.store[v].e.assign(Comps(p.vars[v].t), 0.0);
      } else {
        p.store[v] = args[i];
      }
    }
    const Flow fl = Run(fn.body);
    Val r;
    if (fl == Flow::kReturn) r = returned;
    else if (!fn.isVoid && !p.bad) r = Ev(*fn.result);
    if (outs)
      for (const auto& q : fn.params) outs->push_back(p.store[q.first]);
    return r;
  }
};

// ---------------------------------------------------------------- shapes

void Shapes(const Node& n, const std::string& parent, std::set<std::string>& out) {
  std::string me;
  switch (n.k) {
    case K::kLit: me = "lit"; break;
    case K::kVar: me = "var"; break;
    case K::kIdx: me = n.a[1]->k == K::kLit ? "index:const" : "index:run-time"; break;
    case K::kField: me = "field"; break;
    case K::kSwz: me = "swizzle"; break;
    case K::kUn: me = "op:" + n.op; break;
    case K::kBin: me = "op:" + n.op; break;
    case K::kTer: me = "op:?:"; break;
    case K::kCall: me = "call:" + n.op; break;
    case K::kCtor: me = "ctor:" + TypeName(n.t) + (n.t.arr ? "[]" : ""); break;
    case K::kUCall: me = "ucall"; break;
    case K::kStep: me = std::string("op:") + (n.id ? "x" : "") + n.op + (n.id ? "" : "x"); break;
    case K::kSeq: me = "op:,"; break;
    case K::kLen: me = "call:.length"; break;
  }
  out.insert(me);
  if (!parent.empty()) out.insert(me + "<" + parent);
  if (n.k == K::kBin && n.op == "*" && n.a[1]->t.Matrix() && n.a[0]->t.Vector()) out.insert("row-vector-times-matrix");
  if ((n.k == K::kBin) && (n.op == "==" || n.op == "!=") && n.a[0]->t.st >= 0) out.insert("struct-compare");
  if (n.k == K::kBin && n.op == "*" && n.a[1]->t.Matrix() && n.a[0]->t.Vector() && n.a[1]->k == K::kField)
    out.insert("row-vector-times-member-matrix");
  if (n.k == K::kIdx && n.a[0]->k == K::kUn && n.a[0]->t.Matrix()) out.insert("row-vector-times-negated-matrix");
  if (n.k == K::kBin && n.op == "*" && n.a[1]->t.Matrix() && n.a[0]->t.Vector() && n.a[1]->k == K::kUn)
    out.insert("row-vector-times-negated-matrix");
  if (n.k == K::kCall && n.op == "atan" && n.a.size() == 2) {
    auto computed = [](const Node& x) { return x.k == K::kCtor || x.k == K::kUn || x.k == K::kBin || x.k == K::kCall; };
    if (computed(*n.a[0]) || computed(*n.a[1])) out.insert("atan-of-computed-argument");
  }
  if (n.k == K::kCall && n.op == "atan") {
    std::function<bool(const Node&)> runTime = [&](const Node& x) {
      if (x.k == K::kIdx && x.a[1]->k != K::kLit) return true;
      for (const NP& c : x.a)
        if (runTime(*c)) return true;
      return false;
    };
    for (const NP& a : n.a)
      if (runTime(*a)) out.insert("atan-of-run-time-element");
  }
  if (n.k == K::kCall && (n.op == "degrees" || n.op == "radians")) {
    std::function<bool(const Node&)> constant = [&](const Node& x) {
      if (x.k != K::kLit && x.k != K::kCtor && x.k != K::kSwz && x.k != K::kUn && x.k != K::kBin) return false;
      for (const NP& c : x.a)
        if (!constant(*c)) return false;
      return true;
    };
    if (constant(*n.a[0])) out.insert("degrees-or-radians-of-constant");
  }
  if (n.k == K::kCall && n.a.size() == 1 && n.a[0]->k == K::kSwz) {
    const std::vector<int>& sw = n.a[0]->sw;
    bool repeated = false;
    for (size_t i = 0; i < sw.size(); ++i)
      for (size_t j = i + 1; j < sw.size(); ++j) repeated = repeated || sw[i] == sw[j];
    if (repeated) out.insert("built-in-of-repeated-swizzle");
  }
  if (n.k == K::kIdx && n.a[1]->k != K::kLit) {
    const Node* b = n.a[0].get();
    if (b->k == K::kIdx) b = b->a[0].get();
    if (b->k == K::kField && b->t.Matrix()) out.insert("run-time-index-into-member-matrix");
  }
  if (n.k == K::kIdx && n.a[1]->k != K::kLit) {
    const Node* b = n.a[0].get();
    if (b->k == K::kIdx) b = b->a[0].get();
    if ((b->k == K::kCtor || b->k == K::kLit) && b->t.Matrix()) out.insert("run-time-index-of-constructed-matrix");
  }
  if (n.k == K::kCtor && !n.t.Matrix() && !n.a.empty() && n.a.back()->t.Matrix()) out.insert("vector-from-matrix");
  if (n.k == K::kCtor && n.t.Matrix() && n.a.size() == 1 && n.a[0]->t.Scalar()) {
    // a matrix from one scalar read at a run-time index somewhere inside it
    std::function<bool(const Node&)> runTime = [&](const Node& x) {
      if (x.k == K::kIdx && x.a[1]->k != K::kLit) return true;
      for (const NP& c : x.a)
        if (runTime(*c)) return true;
      return false;
    };
    if (runTime(*n.a[0])) out.insert("matrix-from-run-time-element");
  }
  for (const NP& a : n.a) Shapes(*a, me, out);
}

void StmtShapes(const Prog& p, const std::vector<St>& b, int loops, std::set<std::string>& out, int ifsOutside = 0,
                bool inDo = false) {
  for (const St& s : b) {
    const char* names[] = {"decl", "assign", "if", "for", "while", "do", "break", "continue", "discard", "switch", "case", "call", "return", "expr"};
    out.insert(std::string("stmt:") + names[static_cast<int>(s.k)]);
    std::set<std::string> here;
    for (const NP* e : {&s.lhs, &s.rhs, &s.cond, &s.bound})
      if (*e) Shapes(**e, std::string("stmt:") + names[static_cast<int>(s.k)], here);
    for (const NP& a : s.args) Shapes(*a, "stmt:call", here);
    if (s.k == SK::kAssign && s.op == "*=" && s.rhs->t.Matrix() && s.lhs->t.Vector()) {
      here.insert("vector-times-assign-matrix");
      if (s.rhs->k == K::kUn) here.insert("row-vector-times-negated-matrix");
    }
    if (s.k == SK::kReturn) {
      here.insert(s.labels[0] < 0 ? "return-in-main" : "return-in-function");
      if (loops > 0) here.insert("return-in-loop");
      if (inDo) here.insert("return-in-do");
    }
    if (s.k == SK::kContinue || s.k == SK::kBreak) {
      here.insert(std::string(names[static_cast<int>(s.k)]) + "-at-depth-" + std::to_string(loops));
      if (loops >= 2 || ifsOutside > 0) here.insert("loop-jump-in-nested-loop-or-under-if");
    }
    // the same shapes marked as met inside a loop
    for (const std::string& h : here) {
      out.insert(h);
      if (loops > 0) out.insert("in-loop:" + h);
      if (inDo) out.insert("in-do:" + h);
    }
    if (s.k == SK::kIf && s.cond->k == K::kUn && s.cond->op == "!" && s.cond->a[0]->k == K::kBin) out.insert("stmt:if-not-compare");
    if (s.k == SK::kIf && s.cond->k == K::kLit)
      for (const std::vector<St>* side : {&s.body, &s.other})
        for (const St& t : *side)
          if (t.k == SK::kDiscard) out.insert("discard-under-constant-condition");
    const bool loop = s.k == SK::kFor || s.k == SK::kWhile || s.k == SK::kDo;
    if (loop) {
      out.insert(s.bound->k == K::kVar && !p.vars[s.bound->id].isConst ? "loop:uniform-bound" : "loop:const-bound");
      if (loops > 0) out.insert("loop:nested");
    }
    if (s.shape) {
      const LoopShape& l = *s.shape;
      if (s.k == SK::kFor) {
        const Node& b = *s.bound;
        out.insert(std::string("loop:for-") + (b.t.b == B::kF ? "float" : "int") + "-" + l.cond->op);
        out.insert(b.k == K::kLit ? "loop:for-const-bound" : "loop:for-run-time-bound");
        if (l.form == LoopShape::kSub || l.form == LoopShape::kPostDec || l.form == LoopShape::kPreDec) out.insert("loop:for-down");
      } else {
        out.insert(s.k == SK::kWhile ? "loop:while-on-value" : "loop:do-on-value");
      }
    }
    if (loops > 0 && s.k == SK::kAssign) out.insert("assign-in-loop");
    // an if around a loop counts; the ifs inside the loop that holds the jump do not
    const int outside = ifsOutside + (s.k == SK::kIf && loops == 0 ? 1 : 0);
    StmtShapes(p, s.body, loops + loop, out, outside, inDo || s.k == SK::kDo);
    StmtShapes(p, s.other, loops + loop, out, outside, inDo);
  }
}

}  // namespace

std::string RandomProgram::Describe() const {
  std::ostringstream o;
  o << "random program seed " << seed << " family " << kRandomFamilies[family] << (es300 ? " ES 3.00" : " ES 1.00")
    << (vertexBody ? ", body in the vertex stage" : ", body in the fragment stage") << "\n--- vertex\n"
    << vertex << "--- fragment\n"
    << fragment << "--- inputs\n";
  for (const auto* set : {&uniforms, &attributes}) {
    for (const auto& [name, v] : *set) {
      o << "  " << name << " =";
      for (float x : v) o << " " << x;
      o << "\n";
    }
  }
  // (the colour of each texture unit, "@unit" and its number)
  for (const auto& [unit, c] : textures) o << "  @unit" << unit << " = " << c[0] << " " << c[1] << " " << c[2] << " " << c[3] << "\n";
  o << "--- shapes:";
  for (const std::string& s : shapes)
    if (s.find('<') == std::string::npos) o << " " << s;
  o << "\n";
  if (discarded) {
    o << "--- expected: discarded\n";
  } else {
    o << "--- expected colour";
    for (int k = 0; k < 4; ++k) o << " " << colour[k] << " (+-" << tolerance[k] << ")";
    o << "\n";
  }
  return o.str();
}

namespace {

// ---------------------------------------------------------------- constant declarations

// Whether statements write variable v (assigned, or passed as an out or
// inout argument, whole or in part).
bool WritesVar(const Prog& p, const std::vector<St>& b, int v) {
  const auto root = [](const Node* n) {
    while (n && n->k != K::kVar && !n->a.empty()) n = n->a[0].get();
    return n && n->k == K::kVar ? n->id : -1;
  };
  // the steps and modf's out argument inside expressions write too
  std::function<bool(const Node*)> writes = [&](const Node* n) {
    if (!n) return false;
    if (n->k == K::kStep && root(n->a[0].get()) == v) return true;
    if (n->k == K::kCall && n->op == "modf" && n->a.size() == 2 && root(n->a[1].get()) == v) return true;
    for (const NP& c : n->a)
      if (writes(c.get())) return true;
    return false;
  };
  for (const St& s : b) {
    if ((s.k == SK::kAssign || s.k == SK::kCall) && s.lhs && root(s.lhs.get()) == v) return true;
    if (s.k == SK::kCall)
      for (size_t i = 0; i < s.args.size(); ++i)
        if (p.funcs[s.var].params[i].second != PQ::kIn && root(s.args[i].get()) == v) return true;
    for (const NP* e : {&s.lhs, &s.rhs, &s.cond, &s.bound, &s.step})
      if (writes(e->get())) return true;
    for (const NP& a : s.args)
      if (writes(a.get())) return true;
    if (WritesVar(p, s.body, v) || WritesVar(p, s.other, v)) return true;
  }
  return false;
}

// The const declarations and the constructs built on them (generation
// kConstantDeclarations), from their own stream.
struct ConstGen {
  Prog& p;
  std::vector<int> globalConsts;
  std::vector<int> localConsts;

  // A const of a random type whose initialiser is a constant expression over
  // `visible` (the only variables in scope while it is made), its value
  // worked out now so that sizes, bounds and indices can be built on it.
  // False when no acceptable initialiser came out.
  bool Decl(std::vector<St>& out, std::vector<int>& visible, bool global) {
    Ty t = p.RandomPlain(true);
    const int g = p.rng.Int(20);
    if (g < 6) t = Sc(B::kI);
    if (g == 6 || g == 7) t = Ty{B::kF, 1, 1, p.rng.Int(2)};
    if (g == 8 && p.es300) t = Ty{B::kF, 1, 1, kStructWithArrays};
    if ((g == 9 || g == 10) && p.es300) t.arr = p.rng.Range(2, 3);
    const std::vector<int> scope = p.scope;
    std::vector<Func> funcs;
    std::swap(funcs, p.funcs);  // no calls of helpers
    const int sampler = p.sampler;
    p.sampler = -1;  // no lookups
    const bool lookups = p.lookups;
    p.lookups = false;  // nor the steps, sequences and lookups of that generation
    p.scope = visible;
    NP rhs;
    Val value;
    for (int attempt = 0; attempt < 4 && !rhs; ++attempt) {
      p.nodes = 0;
      NP x = t.arr ? p.ArrayCtor(t, 2) : t.st >= 0 ? p.StructCtor(t.st, 2) : p.Gen(t, p.rng.Range(1, 3));
      p.store.resize(p.vars.size());
      Interp in{p, {}};
      value = in.Ev(*x);
      if (p.bad) {
        p.bad = false;
        p.why.clear();
        continue;
      }
      rhs = std::move(x);
    }
    p.scope = scope;
    std::swap(funcs, p.funcs);
    p.sampler = sampler;
    p.lookups = lookups;
    if (!rhs) return false;
    p.usesStructWithArrays = p.usesStructWithArrays || t.st == kStructWithArrays;
    St s;
    s.k = SK::kDecl;
    s.var = p.AddVar(p.NewName("c"), t, global ? VK::kGlobal : VK::kLocal, false);
    p.vars[s.var].isConst = true;
    p.store.resize(p.vars.size());
    p.store[s.var] = value;
    s.rhs = std::move(rhs);
    visible.push_back(s.var);
    (global ? globalConsts : localConsts).push_back(s.var);
    p.constShapes.insert(global ? "const-global" : "const-local");
    out.push_back(std::move(s));
    return true;
  }

  // A local array sized by a const int expression (a[N], a[N + 1]), its
  // elements written at constant indices built on the consts.
  void SizedArray(std::vector<St>& out, int d) {
    Ty t = p.RandomPlain(true);
    t.arr = p.rng.Range(2, 4);
    NP size = p.ConstInt(t.arr, "const-array-size");
    if (size->k == K::kLit) return;  // no const int in scope
    St s;
    s.k = SK::kDecl;
    s.var = p.AddVar(p.NewName("x"), t, VK::kLocal, true);
    const int v = s.var;
    p.vars[v].sizeText = Printer{p}.Expr(*size);
    const bool whole = p.es300 && p.rng.Chance(40);
    if (whole) s.rhs = p.ArrayCtor(t, d);
    out.push_back(std::move(s));
    for (int i = 0; !whole && i < t.arr; ++i) {
      NP at = p.ConstInt(i, "const-index");
      NP value = p.Gen(t.Elem(), d);
      out.push_back(Prog::ElementWrite(v, t, std::move(at), std::move(value)));
    }
    p.scope.push_back(v);  // read once every element is written
  }

  // The scope of statements: the uniforms (all of `base` in main), the
  // globals, built-ins and the consts given.
  void Scope(const std::vector<int>& base, bool uniformsOnly, const std::vector<int>& consts) {
    p.scope.clear();
    for (int v : base)
      if (!uniformsOnly || p.vars[v].kind == VK::kUniform) p.scope.push_back(v);
    for (int v : p.globals) p.scope.push_back(v);
    for (int v : p.builtins) p.scope.push_back(v);
    for (int v : consts) p.scope.push_back(v);
  }

  // const in parameters, and const locals of a helper read by statements
  // added at its end (which write no globals: a helper main's expressions
  // call must leave them alone).
  void Helper(int f, const std::vector<int>& base) {
    Func& fn = p.funcs[f];
    for (const auto& q : fn.params)
      if (q.second == PQ::kIn && p.rng.Chance(40) && !WritesVar(p, fn.body, q.first)) {
        p.vars[q.first].constParam = true;
        p.vars[q.first].writable = false;
        p.constShapes.insert("const-in-param");
      }
    if (!p.rng.Chance(60)) return;
    p.inFunc = f;
    std::vector<int> visible = globalConsts;
    std::vector<St> decls;
    const int n = p.rng.Range(1, 2);
    for (int i = 0; i < n; ++i) Decl(decls, visible, false);
    Scope(base, true, visible);
    for (const auto& q : fn.params) p.scope.push_back(q.first);
    for (int v : p.globals) p.vars[v].writable = false;
    std::vector<St> more;
    p.Block(more, p.rng.Range(1, 2), 2);
    for (int v : p.globals) p.vars[v].writable = true;
    p.inFunc = -1;
    fn.body.insert(fn.body.begin(), std::make_move_iterator(decls.begin()), std::make_move_iterator(decls.end()));
    for (St& st : more) fn.body.push_back(std::move(st));
  }

  // A group of main's statements: const locals, then an array of const
  // size, a loop and statements reading the consts beside run-time values.
  void MainGroup(std::vector<St>& group, const std::vector<int>& base) {
    std::vector<int> visible = globalConsts;
    const int n = p.rng.Range(1, 2);
    for (int i = 0; i < n; ++i) Decl(group, visible, false);
    Scope(base, false, visible);
    if (p.rng.Chance(50)) SizedArray(group, 2);
    if (p.rng.Chance(40)) p.Loop(group, 3);
    p.Block(group, p.rng.Range(1, 3), 3);
  }
};

void ConstantConstructs(Prog& p, uint64_t seed, const std::vector<int>& base) {
  const Rng saved = p.rng;
  p.rng.s = seed * 0xD1B54A32D192ED03ull + 0xC0457;
  p.constants = true;
  p.nodes = 0;
  ConstGen c{p, {}, {}};
  std::vector<int> visible;
  const int n = p.rng.Range(1, 4);
  for (int i = 0; i < n; ++i) c.Decl(p.globalDecls, visible, true);
  for (int f = 0; f < static_cast<int>(p.funcs.size()); ++f) c.Helper(f, base);
  const int groups = p.rng.Range(1, 2);
  for (int i = 0; i < groups; ++i) {
    std::vector<St> group;
    p.nodes = 0;
    c.MainGroup(group, base);
    const int at = p.rng.Int(static_cast<int>(p.body.size()) + 1);
    p.body.insert(p.body.begin() + at, std::make_move_iterator(group.begin()), std::make_move_iterator(group.end()));
  }
  // the locals get their values when they run (a reduced program may drop
  // their declarations)
  p.store.resize(p.vars.size());
  for (int v : c.localConsts) p.store[v] = Val{};
  p.constants = false;
  p.rng = saved;
}

// Removes the statements of main's body whose numbers (in the order they are
// printed, nested ones counted too) are in `skip`, for reducing a program.
void Drop(std::vector<St>& b, const std::set<int>& skip, int& number) {
  std::vector<St> kept;
  for (St& s : b) {
    const int mine = number++;
    Drop(s.body, skip, number);
    Drop(s.other, skip, number);
    if (!skip.count(mine)) kept.push_back(std::move(s));
  }
  b = std::move(kept);
}

int CountStatements(const std::vector<St>& b) {
  int n = 0;
  for (const St& s : b) n += 1 + CountStatements(s.body) + CountStatements(s.other);
  return n;
}

// The loop shapes, from their own stream (draw `draw` of the seed's): one or
// two loops at places in main's body, now and then after a local array,
// matrix or vector their counters index, and now and then one at the end of
// a helper (`base`: main's scope before its body), and now and then a
// uniform array of their own (declared by `uniform`) for them to index.
void LoopShapes(Prog& p, uint64_t seed, int draw, std::vector<int> base,
                const std::function<int(const std::string&, const Ty&)>& uniform) {
  const Rng saved = p.rng;
  p.rng.s = seed * 0xD1B54A32D192ED03ull + 0x100F5u + static_cast<uint64_t>(draw) * 0x9E37u;
  p.loopShapes = true;
  if (p.rng.Chance(50)) {
    const B b = p.rng.Chance(25) ? B::kI : B::kF;
    const int rows = p.rng.Chance(40) ? 1 : p.rng.Chance(50) ? 2 : 4;
    const int x = uniform(p.NewName("u_a"), Ty{b, 1, rows, -1, p.rng.Range(4, 6)});
    base.push_back(x);
  }
  if (!p.funcs.empty() && p.rng.Chance(40)) {
    const std::vector<int> mainScope = p.scope;
    const int f = p.rng.Int(static_cast<int>(p.funcs.size()));
    p.EnterHelper(f, base);
    p.ShapedLoop(p.funcs[f].body, 2);
    p.LeaveHelper();
    p.scope = mainScope;
  }
  const int loops = p.rng.Range(1, 2);
  for (int i = 0; i < loops; ++i) {
    std::vector<St> group;
    const size_t mark = p.scope.size();
    if (p.rng.Chance(40)) {
      // something to index: a local array (ES 3.00: constructed), matrix or vector
      const int g = p.rng.Int(3);
      Ty t = g == 0 ? Ve(B::kF, p.rng.Range(2, 4)) : g == 1 ? Ma(p.rng.Range(2, 4), 2) : Sc(B::kF);
      if (!p.es300 && t.Matrix()) t = Ma(2, 2);
      if (g == 2) t = Ty{p.rng.Chance(30) ? B::kI : B::kF, 1, p.rng.Range(1, 2), -1, p.rng.Range(3, 6)};
      St d;
      d.k = SK::kDecl;
      d.var = p.AddVar(p.NewName("x"), t, VK::kLocal, true);
      if (!t.arr || p.es300) d.rhs = t.arr ? p.ArrayCtor(t, 2) : p.Gen(t, 2);
      group.push_back(std::move(d));
      for (int e = 0; !group[0].rhs && e < t.arr; ++e) {
        St w;
        w.k = SK::kAssign;
        w.op = "=";
        w.lhs = MakeNode(K::kIdx, t.Elem());
        w.lhs->a.push_back(p.VarNode(group[0].var));
        w.lhs->a.push_back(p.LitValue(Sc(B::kI), e));
        w.rhs = p.Gen(t.Elem(), 2);
        group.push_back(std::move(w));
      }
      p.scope.push_back(group[0].var);
    }
    p.ShapedLoop(group, 3);
    p.scope.resize(mark);
    const int at = p.rng.Int(static_cast<int>(p.body.size()) + 1);
    p.body.insert(p.body.begin() + at, std::make_move_iterator(group.begin()), std::make_move_iterator(group.end()));
  }
  p.rng = saved;
}

bool Attempt(uint64_t seed, int family, bool es300, int extend, RandomProgram& out, std::string& why,
             const std::set<int>& skip = {}, int loopDraw = 0) {
  Prog p;
  p.rng.s = seed * 0x2545F4914F6CDD1Dull + static_cast<uint64_t>(family) * 7919u + (es300 ? 1u : 0u);
  p.family = family;
  p.es300 = es300;
  p.vertexBody = p.rng.Chance(40);
  const bool vb = p.vertexBody;
  const char* vary = es300 ? "out" : "varying";
  const char* fin = es300 ? "in" : "varying";
  const char* attr = es300 ? "in" : "attribute";

  // uniforms
  std::string ud;
  auto uniform = [&](const std::string& name, const Ty& t) {
    const int v = p.AddVar(name, t, VK::kUniform, false);
    p.scope.push_back(v);
    std::vector<double> val = p.RandomValue(t);
    // structures go member by member (elements by "name[i].m", members of
    // members by "name.s.x")
    std::function<void(const std::string&, const Ty&, const double*)> put = [&](const std::string& key, const Ty& k,
                                                                                 const double* v) {
      if (k.st < 0) {
        p.uniforms[key] = std::vector<float>(v, v + Comps(k));
        return;
      }
      const int n = k.arr ? k.arr : 1;
      for (int i = 0; i < n; ++i)
        for (const Member& m : Members(k.st)) {
          put(key + (k.arr ? "[" + std::to_string(i) + "]" : "") + "." + m.name, m.t, v);
          v += Comps(m.t);
        }
    };
    put(name, t, val.data());
    p.store.resize(p.vars.size());
    p.store[v] = Val{val, std::vector<double>(val.size(), 0.0)};
    ud += "uniform " + Printer{p}.Decl(p.vars[v]) + ";\n";
    return v;
  };
  const int nUniforms = p.rng.Range(2, 5);
  for (int i = 0; i < nUniforms; ++i) {
    Ty t = p.RandomPlain(true);
    if (p.rng.Chance(p.W(15, 15, 50, 15, 10))) t.arr = p.rng.Range(2, 3);
    if (p.rng.Chance(p.W(5, 5, 30, 10, 5))) t = Ty{B::kF, 1, 1, p.rng.Int(2), p.rng.Chance(40) ? 2 : 0};
    uniform("u_" + std::to_string(i), t);
  }
  {
    const int k = uniform("u_k", Sc(B::kI));
    p.store[k].v = {static_cast<double>(p.rng.Int(2))};
    p.uniforms["u_k"] = {static_cast<float>(p.store[k].v[0])};
    const int trips[] = {0, 1, 2, 3, 5};
    const int n = uniform("u_n", Sc(B::kI));
    p.store[n].v = {static_cast<double>(trips[p.rng.Int(5)])};
    p.uniforms["u_n"] = {static_cast<float>(p.store[n].v[0])};
  }

  if (extend >= kLookupsAndOperators) {
    // samplers of this generation, in the body's stage, each unit with its
    // own colour
    p.lookups = true;
    p.look.s = seed * 0xD1B54A32D192ED03ull + 0x100C5;
    const int samplers = p.look.Int(4);
    for (int i = 0; i < samplers; ++i) {
      const int g = p.look.Int(es300 ? 3 : 2);
      Prog::Sampler s{0, g == 0 ? 2 : g == 1 ? 6 : 3, {}};
      for (float& c : s.colour) c = static_cast<float>(p.look.Range(0, 8)) / 8.0f;
      Var v;
      v.name = "u_tz" + std::to_string(i);
      v.kind = VK::kSampler;
      p.vars.push_back(v);
      s.var = static_cast<int>(p.vars.size()) - 1;
      p.samplers.push_back(s);
      const char* precisions[] = {"lowp ", "mediump ", "highp "};
      ud += std::string("uniform ") + precisions[p.look.Int(3)] + (s.dim == 2 ? "sampler2D " : s.dim == 3 ? "sampler3D " : "samplerCube ") +
            v.name + ";\n";
    }
    p.store.resize(p.vars.size());
  }

  // inputs of the body
  std::string vdecl = std::string(attr) + " vec4 pos;\n", fdecl, vcopy;
  p.attributes["pos"] = {0, 0, 0, 1};
  const int nIn = p.rng.Range(1, 3);
  for (int i = 0; i < nIn; ++i) {
    const int size = p.rng.Range(1, 4);
    const Ty t = size == 1 ? Sc(B::kF) : Ve(B::kF, size);
    std::vector<double> val = p.RandomValue(t);
    const std::string an = "a_" + std::to_string(i);
    p.attributes[an] = std::vector<float>(val.begin(), val.end());
    vdecl += std::string(attr) + " " + TypeName(t) + " " + an + ";\n";
    if (vb) {
      const int v = p.AddVar(an, t, VK::kInput, false);
      p.vars[v].prec.clear();
      p.scope.push_back(v);
      p.store.resize(p.vars.size());
      p.store[v] = Val{val, std::vector<double>(val.size(), 0.0)};
    } else {
      const std::string vn = "v_" + std::to_string(i);
      const int v = p.AddVar(vn, t, VK::kInput, false);
      p.scope.push_back(v);
      p.store.resize(p.vars.size());
      p.store[v] = Val{val, std::vector<double>(val.size(), 0.0)};
      vdecl += std::string(vary) + " " + p.vars[v].prec + TypeName(t) + " " + vn + ";\n";
      fdecl += std::string(fin) + " " + p.vars[v].prec + TypeName(t) + " " + vn + ";\n";
      vcopy += "  " + vn + " = " + an + ";\n";
    }
  }
  // varyings declared in both stages and never written
  if (p.rng.Chance(40)) {
    const int size = p.rng.Range(1, 4);
    const std::string t = size == 1 ? "float" : "vec" + std::to_string(size);
    vdecl += std::string(vary) + " " + t + " v_unwritten;\n";
    fdecl += std::string(fin) + " " + t + " v_unwritten;\n";
  }

  p.rVar = p.AddVar("r", Ve(B::kF, 4), VK::kLocal, true);
  p.vars[p.rVar].prec.clear();
  p.scope.push_back(p.rVar);
  p.store.resize(p.vars.size());
  std::vector<St> pre;  // r's initial value and the outputs'
  {
    St s;
    s.k = SK::kAssign;
    s.op = "=";
    s.lhs = MakeNode(K::kVar, Ve(B::kF, 4));
    s.lhs->id = p.rVar;
    s.rhs = p.Gen(Ve(B::kF, 4), 2);
    pre.push_back(std::move(s));
  }
  // the vertex body's extra outputs: varyings of mixed types
  std::vector<int> extra;
  if (vb) {
    const int nOut = p.rng.Range(0, 3);
    for (int i = 0; i < nOut; ++i) {
      Ty t = p.rng.Chance(70) ? Ve(B::kF, p.rng.Range(1, 4)) : Ma(2, 2);
      if (t.rows == 1 && t.cols == 1) t = Sc(B::kF);
      if (p.rng.Chance(20)) t = Ty{B::kF, 1, 1, -1, 2};
      if (es300 && p.rng.Chance(20)) t = p.rng.Chance(50) ? Sc(B::kI) : Ve(B::kI, 2);
      const int v = p.AddVar("o_" + std::to_string(i), t, VK::kOutput, true);
      if (t.b == B::kI) p.vars[v].prec = "highp ";
      p.scope.push_back(v);
      extra.push_back(v);
      p.store.resize(p.vars.size());
      St s;
      if (t.arr) {
        for (int k = 0; k < t.arr; ++k) {
          NP value = p.Gen(t.Elem(), 2);
          pre.push_back(Prog::ElementWrite(v, t, p.LitValue(Sc(B::kI), k), std::move(value)));
        }
        continue;
      }
      s.k = SK::kAssign;
      s.op = "=";
      s.lhs = MakeNode(K::kVar, t);
      s.lhs->id = v;
      s.rhs = p.Gen(t, 2);
      pre.push_back(std::move(s));
    }
  }

  const int nFuncs = p.rng.Range(0, p.W(1, 1, 1, 3, 1));
  {
    // functions see the uniforms only
    for (int i = 0; i < nFuncs; ++i) p.Function(i);
    p.store.resize(p.vars.size());
  }
  const int count = p.rng.Range(2, p.W(5, 6, 6, 5, 6));
  p.Block(p.body, count, p.W(3, 3, 3, 3, 3));
  p.store.resize(p.vars.size());
  // every input reaches the colour (a varying the fragment stage leaves dead
  // is dropped by the link), except in a few programs that keep the shape
  const bool allLive = p.rng.Chance(85);
  if (!allLive) p.shapes.insert("input-maybe-dead");
  p.allLive = allLive;
  std::string gd;  // the globals' declarations
  if (extend >= kLaterConstructs) {
    // the later constructs, from their own stream: the first stream's
    // program stays as it was
    const Rng first = p.rng;
    p.rng.s = seed * 0x9E3779B97F4A7C15ull + 0xC0FFEE;
    p.ext = true;
    p.matrixArguments = extend >= kMatrixArgumentConstructors;
    p.nodes = 0;
    auto fixed = [&](const std::string& name, const Ty& t, VK kind, std::vector<double> v) {
      const int x = p.AddVar(name, t, kind, false);
      p.vars[x].prec.clear();
      p.store.resize(p.vars.size());
      p.store[x] = Val{v, std::vector<double>(v.size(), 0.0)};
      return x;
    };
    if (!vb) {
      if (p.rng.Chance(50)) p.builtins.push_back(fixed("gl_FragCoord.xy", Ve(B::kF, 2), VK::kBuiltin, {0.5, 0.5}));
      if (p.rng.Chance(40)) p.builtins.push_back(fixed("gl_FrontFacing", Sc(B::kB), VK::kBuiltin, {1}));
      if (p.rng.Chance(40)) {
        p.sampler = fixed("u_tex", Sc(B::kF), VK::kSampler, {0});
        for (float& c : p.textureColour) c = static_cast<float>(p.rng.Range(0, 8)) / 8.0f;
        ud += "uniform sampler2D u_tex;\n";
      }
    }
    if (es300 && p.rng.Chance(35)) {
      std::string block = "layout(std140) uniform UB {\n";
      const int members = p.rng.Range(1, 3);
      for (int i = 0; i < members; ++i) {
        Ty t = p.RandomPlain(true);
        if (t.b == B::kB) t = Ve(B::kF, 4);
        if (!t.Matrix() && p.rng.Chance(20)) t.arr = 2;
        const int x = p.AddVar(p.NewName("b_"), t, VK::kUniform, false);
        const std::vector<double> v = p.RandomValue(t);
        p.uniforms[p.vars[x].name] = std::vector<float>(v.begin(), v.end());
        p.store.resize(p.vars.size());
        p.store[x] = Val{v, std::vector<double>(v.size(), 0.0)};
        p.scope.push_back(x);
        block += "  " + Printer{p}.Decl(p.vars[x]) + ";\n";
      }
      ud += block + "};\n";
      p.shapes.insert("uniform-block");
    }
    if (p.rng.Chance(25)) {
      const int g = p.rng.Int(3);
      const Ty t = g == 0 ? Ty{B::kF, 1, 1, kStructWithArrays, p.rng.Chance(30) ? 2 : 0} : Ty{B::kF, 1, 1, g - 1, 2};
      p.usesStructWithArrays = p.usesStructWithArrays || t.st == kStructWithArrays;
      uniform(p.NewName("u_s"), t);
    }
    // globals with constant initialisers (no lookups)
    const int nGlobals = p.rng.Range(1, 3);
    {
      const int sampler = p.sampler;
      p.sampler = -1;
      const bool lookups = p.lookups;
      p.lookups = false;
      std::vector<int> saved;
      std::swap(saved, p.scope);
      std::vector<Func> funcs;
      std::swap(funcs, p.funcs);
      for (int i = 0; i < nGlobals; ++i) {
        Ty t = p.RandomPlain(true);
        const int g = p.rng.Int(10);
        if (g < 2) t = Ty{B::kF, 1, 1, p.rng.Int(2)};
        if (g == 2 && es300) t = Ty{B::kF, 1, 1, kStructWithArrays};
        if (g == 3 && es300) t.arr = 2;
        p.usesStructWithArrays = p.usesStructWithArrays || t.st == kStructWithArrays;
        St s;
        s.k = SK::kDecl;
        s.rhs = t.arr ? p.ArrayCtor(t, 1) : t.st >= 0 ? p.StructCtor(t.st, 1) : p.Gen(t, 1);
        s.var = p.AddVar(p.NewName("g_"), t, VK::kGlobal, true);
        p.globals.push_back(s.var);
        p.globalDecls.push_back(std::move(s));
      }
      std::swap(saved, p.scope);
      std::swap(funcs, p.funcs);
      p.sampler = sampler;
      p.lookups = lookups;
    }
    const std::vector<int> base = p.scope;
    // statements at the end of the helpers: the ones main's expressions
    // call (in parameters only, a value) only read the globals, so that no
    // expression's value hangs on the order of its operands
    for (int f = 0; f < static_cast<int>(p.funcs.size()); ++f) {
      if (!p.rng.Chance(60)) continue;
      Func& fn = p.funcs[f];
      p.EnterHelper(f, base);
      std::vector<St> more;
      p.Block(more, p.rng.Range(1, 2), 2);
      p.LeaveHelper();
      for (St& st : more) fn.body.push_back(std::move(st));
    }
    // groups of statements at places in main's body
    p.scope = base;
    for (int v : p.globals) p.scope.push_back(v);
    for (int v : p.builtins) p.scope.push_back(v);
    const int groups = p.rng.Range(1, 2);
    for (int i = 0; i < groups; ++i) {
      std::vector<St> group;
      p.Block(group, p.rng.Range(1, 3), 3);
      const int at = p.rng.Int(static_cast<int>(p.body.size()) + 1);
      p.body.insert(p.body.begin() + at, std::make_move_iterator(group.begin()), std::make_move_iterator(group.end()));
    }
    {
      // (the const constructs leave their locals in scope: the loops go to
      // other places of main's body)
      const std::vector<int> scope = p.scope;
      if (extend >= kConstantDeclarations) ConstantConstructs(p, seed, base);
      p.scope = scope;
    }
    if (extend >= kLoopShapes) LoopShapes(p, seed, loopDraw, base, uniform);
    p.scope = base;
    p.store.resize(p.vars.size());
    p.ext = false;
    p.rng = first;
    Printer{p}.Stmts(p.globalDecls, 0, gd);
  }
  for (St& s : p.InputSums()) p.body.push_back(std::move(s));

  out.statements = CountStatements(p.body);
  if (!skip.empty()) {
    int number = 0;
    Drop(p.body, skip, number);
  }
  // print
  p.mainEpilogue = vb ? "r_v = r;\ngl_Position = pos;\n" : std::string(es300 ? "o_colour" : "gl_FragColor") + " = r;\n";
  Printer pr{p};
  p.macros = extend >= kMacros;
  Macros mac;
  std::string macroHead;
  if (p.macros) {
    mac.rng.s = seed * 0xD1B54A32D192ED03ull + 0x5EED;
    mac.es300 = es300;
    mac.fragment = !vb;
    macroHead = mac.Head();
    pr.m = &mac;
  }
  pr.Begin();
  std::string body;
  pr.Stmts(pre, 1, body);
  pr.Stmts(p.body, 1, body);
  std::string funcs;
  for (const Func& fn : p.funcs) funcs += pr.Function(fn);
  const std::string head = es300 ? "#version 300 es\n" : "";
  const std::string structs = std::string("struct S { float x; vec2 y; mat2 m; };\nstruct P { int n; vec3 w; bool b; };\n") +
                              (p.usesStructWithArrays ? "struct Q { float a[3]; S s; ivec2 c[2]; };\n" : "");
  ud += gd;
  const std::string fprec = "precision highp float;\nprecision highp int;\n";
  const std::string colour = es300 ? "o_colour" : "gl_FragColor";
  const std::string colourDecl = es300 ? "out vec4 o_colour;\n" : "";
  if (vb) {
    std::string outs, ins, sum = "r_v";
    for (int v : extra) {
      const Var& x = p.vars[v];
      const std::string flat = x.t.b == B::kI ? "flat " : "";
      const std::string d = pr.Decl(x);
      outs += flat + vary + " " + d + ";\n";
      ins += flat + fin + " " + d + ";\n";
      // the fragment stage adds each into the colour
      const Ty& t = x.t;
      auto add = [&](const std::string& e, int n, bool integer) {
        std::string s = integer ? "vec" + std::to_string(n) + "(" + e + ")" : e;
        if (n == 1) s = integer ? "float(" + e + ")" : e;
        const char* pads[] = {"", "vec4(", "vec4(", "vec4("};
        if (n < 4) s = std::string(pads[n == 1 ? 1 : n - 1]) + s + (n == 1 ? ", 0.0, 0.0, 0.0)" : n == 2 ? ", 0.0, 0.0)" : ", 0.0)");
        sum += " + " + s;
      };
      if (t.arr) {
        for (int k = 0; k < t.arr; ++k) add(x.name + "[" + std::to_string(k) + "]", 1, false);
      } else if (t.Matrix()) {
        add(x.name + "[0]", 2, false);
        add(x.name + "[1]", 2, false);
      } else {
        add(x.name, t.rows, t.b == B::kI);
      }
    }
    out.vertex = head + structs + vdecl + std::string(vary) + " vec4 r_v;\n" + outs + ud + funcs + "void main() {\n  vec4 r;\n" +
                 body + "  r_v = r;\n  gl_Position = pos;\n}\n";
    out.fragment = head + fprec + colourDecl + fdecl + std::string(fin) + " vec4 r_v;\n" + ins + "void main() {\n  " +
                   colour + " = " + sum + ";\n}\n";
  } else {
    out.vertex = head + vdecl + "void main() {\n" + vcopy + "  gl_Position = pos;\n}\n";
    out.fragment = head + fprec + structs + colourDecl + fdecl + ud + funcs + "void main() {\n  vec4 r;\n" + body +
                   "  " + colour + " = r;\n}\n";
  }

  if (p.macros) {
    // the fragment stage's precision under the usual test of GL_ES
    const size_t at = out.fragment.find(fprec);
    const int form = mac.rng.Int(4);
    if (at != std::string::npos && form < 3) {
      const char* open[] = {"#ifdef GL_ES\n", "#if GL_ES\n", "#ifdef GL_FRAGMENT_PRECISION_HIGH\n"};
      out.fragment.replace(at, fprec.size(), std::string(open[form]) + fprec +
                                                 (form == 2 ? "#else\nprecision mediump float;\n#endif\n" : "#endif\n"));
    }
    (vb ? out.vertex : out.fragment).insert(head.size(), macroHead);
    p.shapes.insert("macros");
  }

  // run
  Interp in{p, {}};
  in.Run(p.globalDecls);
  if (!p.bad) in.Run(pre);
  if (!p.bad) in.Run(p.body);
  if (p.bad) {
    why = p.why;
    return false;
  }
  Val r = p.store[p.rVar];
  if (vb && !p.discarded) {
    // the fragment stage's sum, in its order
    for (int v : extra) {
      const Val& x = p.store[v];
      if (x.v.size() != static_cast<size_t>(Comps(p.vars[v].t))) {
        why = "output unset";
        return false;
      }
      const Ty& t = p.vars[v].t;
      auto add = [&](size_t from, int n) {
        for (int c = 0; c < n; ++c) {
          const double s = r.v[c] + x.v[from + c];
          const double f = static_cast<double>(static_cast<float>(s));
          r.e[c] += x.e[from + c] + (f != s ? std::fabs(f) * 0x1p-22 : 0);
          r.v[c] = f;
        }
      };
      if (t.arr) {
        for (int k = 0; k < t.arr; ++k) add(k, 1);
      } else if (t.Matrix()) {
        add(0, 2);
        add(2, 2);
      } else {
        add(0, t.rows);
      }
    }
  }
  if (!p.discarded) {
    for (int c = 0; c < 4; ++c) {
      if (r.v.size() != 4 || !std::isfinite(r.v[c])) {
        why = "colour unset";
        return false;
      }
      out.colour[c] = static_cast<float>(r.v[c]);
      out.tolerance[c] = r.e[c] > 0 ? static_cast<float>(2 * r.e[c] + std::fabs(r.v[c]) * 0x1p-20) : 0.0f;
    }
  }
  out.discarded = p.discarded;
  out.extended = extend;
  out.loopDraw = loopDraw;
  if (p.sampler >= 0) out.textures[0] = p.textureColour;
  out.es300 = es300;
  out.family = family;
  out.vertexBody = vb;
  out.uniforms = p.uniforms;
  out.attributes = p.attributes;
  out.shapes = p.shapes;
  out.shapes.insert(p.constShapes.begin(), p.constShapes.end());
  StmtShapes(p, pre, 0, out.shapes);
  StmtShapes(p, p.body, 0, out.shapes);
  for (const Func& fn : p.funcs) {
    StmtShapes(p, fn.body, 0, out.shapes);
    if (fn.result) Shapes(*fn.result, "return", out.shapes);
    for (const auto& q : fn.params) out.shapes.insert(q.second == PQ::kIn ? "param:in" : q.second == PQ::kOut ? "param:out" : "param:inout");
  }
  if (vb) out.shapes.insert("vertex-body");
  // a decision of main (a branch or loop, a ?:, a comparison or logical
  // operator, a call) met after a return of main, in printed order
  {
    bool returned = false;
    std::function<bool(const Node&)> decides = [&](const Node& n) {
      if (n.k == K::kTer || n.k == K::kCall || n.k == K::kUCall) return true;
      if (n.k == K::kBin && (n.op == "<" || n.op == "<=" || n.op == ">" || n.op == ">=" || n.op == "==" ||
                             n.op == "!=" || n.op == "&&" || n.op == "||" || n.op == "^^"))
        return true;
      for (const NP& c : n.a)
        if (decides(*c)) return true;
      return false;
    };
    std::function<void(const std::vector<St>&)> walk = [&](const std::vector<St>& b) {
      for (const St& s : b) {
        bool branch = s.k == SK::kIf || s.k == SK::kFor || s.k == SK::kWhile || s.k == SK::kDo || s.k == SK::kSwitch ||
                      s.k == SK::kCall;
        for (const NP* e : {&s.lhs, &s.rhs, &s.cond, &s.bound})
          if (*e) branch = branch || decides(**e);
        if (branch && returned) out.shapes.insert("return-in-main-before-branch");
        if (s.k == SK::kReturn) returned = true;
        walk(s.body);
        walk(s.other);
      }
    };
    walk(p.body);
  }
  // the later constructs, by the code they print
  const std::string stage = vb ? out.vertex : out.fragment;
  auto names = [](const std::string& code, const std::string& name) {
    for (size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1))
      if (at + name.size() >= code.size() || !std::isdigit(static_cast<unsigned char>(code[at + name.size()]))) return true;
    return false;
  };
  for (int g : p.globals) {
    out.shapes.insert("global");
    if (names(funcs, p.vars[g].name)) out.shapes.insert("global-in-function");
  }
  if (p.usesStructWithArrays) out.shapes.insert("struct-with-array-members");
  if (stage.find("gl_FragCoord") != std::string::npos) out.shapes.insert("frag-coord");
  if (stage.find("gl_FrontFacing") != std::string::npos) out.shapes.insert("front-facing");
  if (stage.find("texture(") != std::string::npos || stage.find("texture2D(") != std::string::npos) out.shapes.insert("texture");
  if (!p.samplers.empty()) {
    // the samplers main and the helpers it calls look up take the units in
    // the order of their names
    // (found in the tree: the printed text may reach them through macros)
    std::set<int> used;
    std::vector<bool> in(p.funcs.size(), false);
    std::function<void(const std::vector<St>&)> stmts;
    std::function<void(const Node*)> node = [&](const Node* n) {
      if (!n) return;
      if (n->k == K::kVar) used.insert(n->id);
      if (n->k == K::kUCall && !in[n->id]) {
        in[n->id] = true;
        stmts(p.funcs[n->id].body);
        node(p.funcs[n->id].result.get());
      }
      for (const NP& c : n->a) node(c.get());
    };
    stmts = [&](const std::vector<St>& b) {
      for (const St& st : b) {
        for (const NP* e : {&st.lhs, &st.rhs, &st.cond, &st.bound, &st.step}) node(e->get());
        for (const NP& a : st.args) node(a.get());
        if (st.k == SK::kCall && !in[st.var]) {
          in[st.var] = true;
          stmts(p.funcs[st.var].body);
          node(p.funcs[st.var].result.get());
        }
        stmts(st.body);
        stmts(st.other);
      }
    };
    stmts(pre);
    stmts(p.body);
    struct Unit {
      std::string name;
      int var;
      Vec4 colour;
    };
    std::vector<Unit> units;
    if (p.sampler >= 0) units.push_back({p.vars[p.sampler].name, p.sampler, p.textureColour});
    for (const Prog::Sampler& s : p.samplers) units.push_back({p.vars[s.var].name, s.var, s.colour});
    std::sort(units.begin(), units.end(), [](const Unit& x, const Unit& y) { return x.name < y.name; });
    out.textures.clear();
    uint32_t unit = 0;
    for (const Unit& u : units)
      if (used.count(u.var)) out.textures[unit++] = u.colour;
    out.shapes.insert("lookups");
    if (vb && !out.textures.empty()) out.shapes.insert("vertex-lookup");
  }
  if (p.usesLowPrecision) out.shapes.insert("low-precision");
  for (const Var& v : p.vars) {
    if (v.kind == VK::kUniform && v.t.arr) out.shapes.insert("uniform-array");
    if (v.kind == VK::kUniform && v.t.st >= 0) out.shapes.insert("uniform-struct");
    if (v.kind == VK::kOutput && v.t.arr) out.shapes.insert("varying-array");
    if (v.kind == VK::kLocal && v.t.arr) out.shapes.insert("local-array");
    if (v.t.arr && v.t.st >= 0) out.shapes.insert("array-of-structs");
  }
  if (out.fragment.find("v_unwritten") != std::string::npos) out.shapes.insert("unwritten-varying");
  // an attribute or varying the body never reads (the link finds it unused)
  for (const Var& v : p.vars)
    if (v.kind == VK::kInput && (body + funcs).find(v.name) == std::string::npos) out.shapes.insert("unread-input");
  return true;
}

}  // namespace

bool MakeReducedProgram(const RandomProgram& from, const std::set<int>& skip, RandomProgram& out) {
  out = RandomProgram{};
  std::string why;
  const uint64_t s = from.seed * 1000003u + static_cast<uint64_t>(from.rejected);
  if (!Attempt(s, from.family, from.es300, from.extended, out, why, skip, from.loopDraw)) return false;
  out.seed = from.seed;
  out.rejected = from.rejected;
  return true;
}

bool MakeRandomProgram(uint64_t seed, int family, bool es300, RandomProgram& out, int extend) {
  out = RandomProgram{};
  out.seed = seed;
  std::string why;
  int retries = 0;
  for (int attempt = 0; attempt < 400; ++attempt) {
    const uint64_t s = seed * 1000003u + static_cast<uint64_t>(attempt);
    // the first stream's program decides the attempt (the later constructs
    // could skip what made it unacceptable); it is taken with the later
    // constructs when they too give acceptable values
    if (Attempt(s, family, es300, false, out, why)) {
      RandomProgram extended;
      // (a few draws of the loop shapes' stream, which alone may lead to
      // values too close to call or to too many trips)
      bool taken = false;
      for (int draw = 0; !taken && extend >= kLaterConstructs && draw < (extend >= kLoopShapes ? 4 : 1); ++draw)
        taken = Attempt(s, family, es300, extend, extended, why, {}, draw);
      // (from the lookups and operators on, a few more attempts to find one
      // that takes them)
      if (!taken && extend >= kLookupsAndOperators && ++retries < 4) continue;
      // then the generations before, down to the one before the const
      // constructs
      for (int g = extend - 1; !taken && extend >= kConstantDeclarations && g >= kMatrixArgumentConstructors; --g)
        taken = Attempt(s, family, es300, g, extended, why);
      if (taken) out = std::move(extended);
      out.seed = seed;
      out.rejected = attempt;
      return true;
    }
  }
  return false;
}

}  // namespace vxtest
