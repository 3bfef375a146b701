/*
 * Builds GLSL ES source text for vertex and fragment shader pairs, in both the 1.00 and 3.00
 * dialects, from a seed and a count. GeneratePrograms walks the two dialects and calls one
 * function per family: indexing, control flow, parameter passing, long arithmetic and, for 3.00,
 * uniform blocks. A family function picks its variations from the shared random state and hands
 * declarations and a main body to VertexShader and FragmentShader, which add the common frame. The
 * body has to declare a vec4 named r, because the frame copies it to the stage's output. All
 * programs draw from one random sequence, so an added or removed draw changes the programs
 * generated after it.
 */
#include "tests/support/program_generator.h"

#include <cstdio>

namespace vxtest {
namespace {

// A small generator of its own, so that the list does not depend on the
// standard library's distributions.
class Rng {
 public:
  // The multiplication wraps modulo 2^32, so some seed can produce a zero state. Zero has to be
  // replaced because the shifts and xors in Next map zero to itself, and every later draw would
  // then be 0.
  explicit Rng(uint32_t seed) : state_(seed * 2654435761u + 0x9E3779B9u) {
    if (state_ == 0) state_ = 1;
  }
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // 0 .. n-1.
  int Below(int n) { return n <= 1 ? 0 : static_cast<int>(Next() % static_cast<uint32_t>(n)); }
  bool Coin() { return (Next() & 1u) != 0; }
  // N is deduced from the array's type, so the index stays in range when a list grows or shrinks.
  // A plain pointer does not compile here.
  template <class T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(static_cast<int>(N))];
  }

 private:
  uint32_t state_;
};

// The words that differ between the two versions.
struct Dialect {
  // False selects GLSL ES 1.00, true selects 3.00.
  bool es3;
  // A shader without a version line is taken as ES 1.00. The 3.00 line has to be the very first
  // line of the source, so both frame functions put this string before everything else.
  std::string Header() const { return es3 ? "#version 300 es\n" : ""; }
  const char* VertexIn() const { return es3 ? "in" : "attribute"; }
  const char* VertexOut() const { return es3 ? "out" : "varying"; }
  const char* FragmentIn() const { return es3 ? "in" : "varying"; }
  std::string FragmentOutDecl() const { return es3 ? "out vec4 o_colour;\n" : ""; }
  // ES 3.00 has no gl_FragColor, so the name given here must be the one FragmentOutDecl declares.
  const char* Colour() const { return es3 ? "o_colour" : "gl_FragColor"; }
};

std::string Num(int v) { return std::to_string(v); }

// GLSL ES does not convert int to float implicitly, so the text needs its decimal point even for
// whole values: 25 gives 2.5 and 20 gives 2.0.
std::string Float(int tenths) {
  char b[32];
  std::snprintf(b, sizeof b, "%d.%d", tenths / 10, tenths % 10 < 0 ? -(tenths % 10) : tenths % 10);
  return b;
}

// A vertex shader with the attributes a_pos and a_val, the output v_out and
// `decls` before main, `body` in main (which must leave a vec4 in `r`).
std::string VertexShader(const Dialect& d, const std::string& decls, const std::string& body) {
  return d.Header() + std::string(d.VertexIn()) + " vec4 a_pos;\n" + d.VertexIn() +
         " vec4 a_val;\n" + d.VertexOut() + " vec4 v_out;\n" + decls + "void main() {\n" + body +
         "  v_out = r;\n  gl_Position = a_pos;\n}\n";
}

// A fragment shader reading v_out, with `decls` and `body` (leaving a vec4
// in `r`) of its own.
std::string FragmentShader(const Dialect& d, const std::string& decls, const std::string& body) {
  // Fragment shaders have no default precision for float, so the precision statement has to come
  // before the v_out declaration and anything in decls that uses floats.
  return d.Header() + "precision mediump float;\n" + d.FragmentIn() + " vec4 v_out;\n" +
         d.FragmentOutDecl() + decls + "void main() {\n" + body + "  " + d.Colour() +
         " = r;\n}\n";
}

const char kPassFragmentBody[] = "  vec4 r = v_out;\n";

// ---- index ----

GeneratedProgram Index(Rng& rng, const Dialect& d, const std::string& name) {
  std::string decls = "uniform int u_k;\nuniform float u_f[4];\nuniform mat3 u_m;\n";
  std::string body = "  vec4 r = vec4(0.0);\n";
  // The size also bounds the constant subscripts of m below: for n = 2 they are 0 or 1, so no
  // constant index falls outside the matrix.
  const int n = 2 + rng.Below(3);  // matrix size 2-4
  const std::string mat = "mat" + Num(n);
  // A matrix built from one scalar has it on the diagonal and zeros elsewhere. The next statement
  // then overwrites one element, so a later read can meet either kind of value.
  body += "  " + mat + " m = " + mat + "(a_val.x);\n";
  body += "  m[" + Num(rng.Below(n)) + "][" + Num(rng.Below(n)) + "] = a_val.y;\n";
  body += "  float xs[4];\n  xs[0] = a_val.x; xs[1] = a_val.y; xs[2] = a_val.z; xs[3] = a_val.w;\n";
  const int uses = 2 + rng.Below(3);
  for (int u = 0; u < uses; ++u) {
    // Drawn for every use, including the cases that ignore it, so moving it into the cases would
    // change the programs that follow.
    const int c = rng.Below(n);
    // Cases 0 to 6 are valid in both dialects. The last two index matrices, local arrays and
    // vectors with run-time values, and one uses an array constructor, so they are reachable for
    // ES 3.00 alone.
    switch (rng.Below(d.es3 ? 9 : 7)) {
      case 0: body += "  r.x += m[" + Num(c) + "][" + Num(rng.Below(n)) + "];\n"; break;
      case 1: body += "  r += vec4(m[" + Num(c) + "][0]);\n"; break;
      case 2: body += "  r.y += xs[" + Num(rng.Below(4)) + "];\n"; break;
      case 3: body += "  r.z += a_val[" + Num(rng.Below(4)) + "];\n"; break;
      case 4: body += "  r.w += u_f[u_k];\n"; break;  // uniform arrays by any index in a vertex shader
      case 5: body += "  r.x += u_m[" + Num(rng.Below(3)) + "][" + Num(rng.Below(3)) + "];\n"; break;
      case 6:
        body += "  for (int i = 0; i < 4; i++) { r.y += xs[i] * u_f[i]; }\n";
        break;
      case 7:  // ES 3.00: anything may index
        body += "  r.x += m[u_k][u_k + 1 - 1] + xs[u_k] + a_val[u_k];\n";
        break;
      default:
        body += "  { int k = int(a_val.w); r.z += float[3](a_pos.x, a_pos.y, a_pos.z)[k] + m[k][0]; }\n";
        break;
    }
  }
  // ES 1.00 guarantees uniform array indexing in a fragment shader just for constants and
  // constant-bounded loop counters, so u_c is read in those two ways and not through a uniform
  // index as in the vertex shader.
  std::string fdecls = "uniform vec4 u_c[3];\n";
  std::string fbody = "  vec4 r = v_out;\n";
  switch (rng.Below(3)) {
    case 0: fbody += "  r += u_c[" + Num(rng.Below(3)) + "];\n"; break;
    case 1: fbody += "  for (int i = 0; i < 3; i++) { r += u_c[i] * r[" + Num(rng.Below(4)) + "]; }\n"; break;
    default: fbody += "  mat2 q = mat2(r.xy, r.zw);\n  r.xy = q[" + Num(rng.Below(2)) + "];\n"; break;
  }
  return {name, VertexShader(d, decls, body), FragmentShader(d, fdecls, fbody)};
}

// ---- flow ----

std::string FlowBlock(Rng& rng, const Dialect& d, const std::string& cond, const std::string& val,
                      bool fragment) {
  std::string s;
  // Loop limit from 2 to 6, drawn even when the chosen case has no loop.
  const int bound = 2 + rng.Below(5);
  switch (rng.Below(6)) {
    case 0:
      s += "  if (" + cond + ") { r.x += " + val + "; } else { r.y -= 1.0; }\n";
      break;
    case 1:
      s += "  for (int i = 0; i < " + Num(bound) + "; i++) {\n    if (float(i) > " + val +
           ") break;\n    r.x += 0.5;\n  }\n";
      break;
    // The skipped index lies in 0 .. bound-1, so exactly one iteration takes the continue: with
    // bound 4 and index 2, r.y is increased three times.
    case 2:
      s += "  for (int i = 0; i < " + Num(bound) + "; i++) {\n    if (i == " + Num(rng.Below(bound)) +
           ") continue;\n    r.y += " + val + ";\n  }\n";
      break;
    // Calls pick, so the caller's declarations must contain kPickFunction.
    case 3:
      s += "  r.z += pick(" + val + ");\n";
      break;
    case 4:
      // ES 1.00 implementations need not support while loops, so that dialect gets a nested if
      // instead. In the loop, n is incremented before the continue; otherwise a true condition
      // would repeat forever.
      if (d.es3) {
        s += "  { int n = 0;\n    while (n < " + Num(bound) + ") { n++; if (" + cond +
             ") continue; r.w += 1.0; } }\n";
      } else {
        s += "  if (" + cond + ") { if (" + val + " > 0.25) r.w = 1.0; }\n";
      }
      break;
    default:
      // The keyword discard is legal in fragment shaders alone. The coin is not drawn for a vertex
      // block, because the test stops at fragment.
      if (fragment && rng.Coin()) {
        s += "  if (" + cond + ") discard;\n";
      } else {
        s += "  r = " + std::string(cond) + " ? r * 2.0 : r - vec4(" + val + ");\n";
      }
      break;
  }
  return s;
}

// Returns from the middle of a function and from inside a loop. For example, x = 0.2 passes the
// first test, fails at i = 0 and returns 1.0 at i = 1, while x = -0.5 returns 0.0 at i = 0.
const char kPickFunction[] =
    "float pick(float x) {\n"
    "  if (x > 0.5) return 1.0;\n"
    "  for (int i = 0; i < 3; i++) { if (float(i) > x) return float(i); }\n"
    "  return -1.0;\n"
    "}\n";

GeneratedProgram Flow(Rng& rng, const Dialect& d, const std::string& name) {
  std::string decls = std::string("uniform float u_t;\n") + kPickFunction;
  std::string body = "  vec4 r = vec4(0.0);\n";
  // The vertex stage gets one to three blocks; the fragment stage gets one block or just the
  // pass-through body.
  const int blocks = 1 + rng.Below(3);
  for (int b = 0; b < blocks; ++b) {
    static const char* const conds[] = {"a_val.x > 0.5", "u_t == 1.0", "a_val.y < u_t"};
    body += FlowBlock(rng, d, rng.Pick(conds), rng.Coin() ? "a_val.z" : "u_t", false);
  }
  std::string fdecls = std::string("uniform float u_s;\n") + kPickFunction;
  std::string fbody = kPassFragmentBody;
  if (rng.Coin()) {
    static const char* const conds[] = {"v_out.x > 0.5", "u_s == 1.0"};
    fbody += FlowBlock(rng, d, rng.Pick(conds), rng.Coin() ? "v_out.z" : "u_s", true);
  }
  return {name, VertexShader(d, decls, body), FragmentShader(d, fdecls, fbody)};
}

// ---- block (ES 3.00) ----

struct MemberType {
  const char* glsl;
  // Used as a printf format by Apply, so it must hold exactly one %s and no other conversion. It
  // must yield a float, since Block adds the results together.
  const char* toFloat;  // with %s for the member
  // Marks the types for which Block may add a row_major or column_major qualifier to the single
  // member.
  bool matrix;
};
// Matrix accesses are column first, then row, and matCxR has C columns of R rows: mat2x4 may be
// read at [0][3] but not at [3][0].
const MemberType kMemberTypes[] = {
    {"float", "%s", false},           {"vec2", "%s.y", false},
    {"vec3", "%s.z", false},          {"vec4", "%s.w", false},
    {"int", "float(%s)", false},      {"ivec2", "float(%s.y)", false},
    {"ivec3", "float(%s.z)", false},  {"ivec4", "float(%s.x)", false},
    {"uint", "float(%s)", false},     {"uvec2", "float(%s.x)", false},
    {"uvec3", "float(%s.y)", false},  {"uvec4", "float(%s.w)", false},
    {"bool", "(%s ? 1.0 : 0.0)", false}, {"bvec2", "(%s.y ? 1.0 : 0.0)", false},
    {"bvec3", "float(%s.x)", false},  {"bvec4", "(%s.w ? 1.0 : 0.0)", false},
    {"mat2", "%s[1][0]", true},       {"mat3", "%s[2][1]", true},
    {"mat4", "%s[3][3]", true},       {"mat2x3", "%s[1][2]", true},
    {"mat3x2", "%s[2][1]", true},     {"mat2x4", "%s[0][3]", true},
    {"mat4x2", "%s[3][1]", true},     {"mat3x4", "%s[1][3]", true},
    {"mat4x3", "%s[2][2]", true},
};

// For example, float(%s.y) with b_V3.m1[0] gives float(b_V3.m1[0].y). The buffer cuts the result
// at 127 characters, so longer block or member names need a larger one.
std::string Apply(const char* format, const std::string& what) {
  char b[128];
  std::snprintf(b, sizeof b, format, what.c_str());
  return b;
}

// One uniform block, its declaration and the expression summing its members.
void Block(Rng& rng, int first, const std::string& blockName, std::string& decl, std::string& sum) {
  static const char* const layouts[] = {"", "layout(std140) ", "layout(shared) ", "layout(packed) ",
                                        "layout(std140, row_major) ", "layout(column_major) "};
  // With an instance name the members are reached through b_ and the block name; without one they
  // are global names. The declaration's end and each access below must agree on this choice.
  const bool instance = rng.Coin();
  decl = std::string(rng.Pick(layouts)) + "uniform " + blockName + " {\n";
  const int members = 2 + rng.Below(4);
  sum.clear();
  // The table has 25 types and a block has at most 5 members. Since 7 and 25 share no factor, the
  // members of one block have different types: first = 0 visits entries 0, 7, 14, 21 and 3, that
  // is float, ivec4, bvec3, mat2x4 and vec4.
  for (int m = 0; m < members; ++m) {
    // Walk the type list from a seeded start so that every type turns up.
    const MemberType& t = kMemberTypes[(first + m * 7) % (sizeof kMemberTypes / sizeof kMemberTypes[0])];
    const std::string member = "m" + Num(m);
    std::string qualifier;
    if (t.matrix && rng.Below(3) == 0) qualifier = rng.Coin() ? "layout(row_major) " : "layout(column_major) ";
    const bool array = rng.Below(4) == 0;
    decl += "  " + qualifier + t.glsl + " " + member + (array ? "[2]" : "") + ";\n";
    // An array member has two elements and must be subscripted before the type's own component or
    // matrix access is applied.
    const std::string access = (instance ? "b_" + blockName + "." : std::string()) + member +
                               (array ? "[" + Num(rng.Below(2)) + "]" : "");
    sum += (m == 0 ? "" : " + ") + Apply(t.toFloat, access);
  }
  decl += instance ? "} b_" + blockName + ";\n" : "};\n";
}

GeneratedProgram Blocks(Rng& rng, const Dialect& d, const std::string& name, int index) {
  std::string vdecl, vsum, fdecl, fsum;
  // The V and F prefixes keep the two names apart, because blocks of the same name in both stages
  // would have to match in order to link. The index moves the starting types from program to
  // program.
  Block(rng, index * 3, "V" + Num(index), vdecl, vsum);
  Block(rng, index * 3 + 11, "F" + Num(index), fdecl, fsum);
  // Both blocks are built before this choice, so the number of draws does not depend on it. An
  // unselected block loses its declaration as well as its use.
  const int where = rng.Below(3);  // 0 vertex, 1 fragment, 2 both
  std::string body = "  vec4 r = a_val;\n";
  if (where != 1) body += "  r.x += " + vsum + ";\n";
  std::string fbody = kPassFragmentBody;
  if (where != 0) fbody += "  r.y += " + fsum + ";\n";
  return {name, VertexShader(d, where != 1 ? vdecl : "", body),
          FragmentShader(d, where != 0 ? fdecl : "", fbody)};
}

// ---- params ----

GeneratedProgram Params(Rng& rng, const Dialect& d, const std::string& name) {
  static const char* const qualifiers[] = {"in ", "", "const in ", "inout ", "out "};
  const std::string q1 = rng.Pick(qualifiers);
  const std::string q2 = rng.Pick(qualifiers);
  const bool writes1 = q1 == "inout " || q1 == "out ";
  const bool writes2 = q2 == "inout " || q2 == "out ";
  // fill and use are only declared here and are defined after main, so main's calls rely on the
  // prototypes. The same q1 and q2 strings go into the definition below, because prototype and
  // definition must have matching qualifiers.
  std::string decls =
      "struct S { vec4 a; float b[2]; };\n"
      "void fill(out float xs[4], vec4 v);\n"
      "float use(" + q1 + "float xs[4], " + q2 + "S s);\n"
      "vec4 pack4(in float xs[4]) { return vec4(xs[0], xs[1], xs[2], xs[3]); }\n";
  std::string body = "  float xs[4];\n  fill(xs, a_val);\n";
  // ES 1.00 has no array constructors: the structure is built member by member.
  if (d.es3 && rng.Coin()) {
    body += "  S s = S(a_pos, float[2](a_val.x, a_val.y));\n";
  } else {
    body += "  S s;\n  s.a = a_pos;\n  s.b[0] = a_val.x;\n  s.b[1] = a_val.y;\n";
  }
  // xs and s are read again after the call, so whatever use writes back through out or inout
  // parameters reaches the output colour.
  body += "  float f = use(xs, s);\n  vec4 r = pack4(xs) * f + s.a;\n";
  const bool early = rng.Coin();
  std::string after =
      "void fill(out float xs[4], vec4 v) { xs[0] = v.x; xs[1] = v.y; xs[2] = v.z; xs[3] = v.w; }\n"
      "float use(" + q1 + "float xs[4], " + q2 + "S s) {\n";
  // An out parameter is undefined on entry, so each element and member is set before the reads
  // below.
  if (q1 == "out ") after += "  xs[0] = 1.0; xs[1] = 2.0; xs[2] = 3.0; xs[3] = 4.0;\n";
  if (q2 == "out ") after += "  s.a = vec4(0.5); s.b[0] = 1.0; s.b[1] = 2.0;\n";
  // Leaves use before the inout changes below, yet out and inout values must still be copied back
  // on this path. With both parameters out, s.b[1] = 2.0 exceeds xs[0] = 1.0 and the call returns
  // s.b[0] = 1.0.
  if (early) after += "  if (s.b[1] > xs[0]) return s.b[0];\n";
  // This condition leaves just inout, since out parameters were filled above. The change is made
  // to the caller's array.
  if (writes1 && q1 != "out ") after += "  xs[" + Num(rng.Below(4)) + "] += 1.0;\n";
  if (writes2 && q2 != "out ") after += "  s.b[" + Num(rng.Below(2)) + "] = s.a.y;\n";
  after += "  return xs[" + Num(rng.Below(4)) + "] + s.b[" + Num(rng.Below(2)) + "] + s.a.x;\n}\n";
  // The definitions after main: appended to the vertex text.
  GeneratedProgram p{name, VertexShader(d, decls, body), ""};
  p.vertex += after;
  // The fragment stage follows the same pattern: prototype first, definition after main. Both
  // forms of the definition add v_out's four components and 1.0.
  std::string fdecls =
      "struct T { vec2 c; float w[3]; };\n"
      "float total(in T t);\n";
  std::string fbody =
      "  T t;\n  t.c = v_out.xy;\n  t.w[0] = v_out.z; t.w[1] = v_out.w; t.w[2] = 1.0;\n"
      "  vec4 r = v_out * total(t);\n";
  // The array member summed by a loop or written out.
  p.fragment = FragmentShader(d, fdecls, fbody) +
               (rng.Below(3) == 0
                    ? "float total(in T t) { float s = t.c.x + t.c.y; for (int i = 0; i < 3; i++) s += t.w[i]; return s; }\n"
                    : "float total(in T t) { return t.c.x + t.c.y + t.w[0] + t.w[1] + t.w[2]; }\n");
  return p;
}

// ---- long ----

GeneratedProgram Long(Rng& rng, const Dialect& d, const std::string& name) {
  static const int literals[] = {5, 10, 15, 20, 25, 30, 2, 7};  // tenths
  // A high-precision vertex statement takes two instruction slots: at most
  // 200 of them stay well inside the 512 slots the driver allows.
  const int statements = 60 + rng.Below(140);
  std::string run;
  // Each statement reads the x left by the one before, which makes a single dependency chain. At
  // most 199 are written, or 398 slots at two slots each.
  for (int i = 0; i < statements; ++i) {
    const std::string a = Float(rng.Pick(literals));
    const std::string b = Float(rng.Pick(literals));
    switch (rng.Below(3)) {
      case 0: run += "  x = x * " + a + " + " + b + ";\n"; break;
      case 1: run += "  x = x * " + a + " - " + b + ";\n"; break;
      // Does not use b, which was drawn anyway; the factor is the fixed text 0.5.
      default: run += "  x = (x + " + a + ") * " + Float(5) + ";\n"; break;
    }
  }
  // Puts the whole run into one stage, so the other stage stays a few lines long.
  const bool inVertex = rng.Coin();
  std::string body = "  float x = u_x;\n" + (inVertex ? run : "") + "  vec4 r = a_val * x;\n";
  std::string fbody = "  float x = u_y;\n" + (inVertex ? "" : run) + "  vec4 r = v_out + vec4(x);\n";
  return {name, VertexShader(d, "uniform float u_x;\n", body),
          FragmentShader(d, "uniform float u_y;\n", fbody)};
}

}  // namespace

// Returns nine programs per count: four families for ES 1.00 and five for ES 3.00, so perFamily =
// 3 gives 27. Zero or a negative count gives an empty list.
std::vector<GeneratedProgram> GeneratePrograms(uint32_t seed, int perFamily) {
  std::vector<GeneratedProgram> out;
  Rng rng(seed);
  // The 1.00 programs come first and share the generator with the 3.00 ones. Raising perFamily
  // therefore keeps the earlier 1.00 programs but changes the text behind names such as
  // index_300_0.
  for (const bool es3 : {false, true}) {
    const Dialect d{es3};
    const std::string v = es3 ? "300" : "100";
    for (int i = 0; i < perFamily; ++i) {
      out.push_back(Index(rng, d, "index_" + v + "_" + Num(i)));
      out.push_back(Flow(rng, d, "flow_" + v + "_" + Num(i)));
      out.push_back(Params(rng, d, "params_" + v + "_" + Num(i)));
      out.push_back(Long(rng, d, "long_" + v + "_" + Num(i)));
      // Blocks comes last in each round and is skipped for ES 1.00, which has no uniform blocks.
      if (es3) out.push_back(Blocks(rng, d, "block_" + v + "_" + Num(i), i));
    }
  }
  return out;
}

}  // namespace vxtest
