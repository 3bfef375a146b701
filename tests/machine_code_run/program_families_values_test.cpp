// Families of whole programs run as machine code, each colour against a
// plain C++ reference of what the source says: matrices of every shape
// (construction, products with vectors and matrices, transpose, columns),
// uniforms of every type, arrays of structures, and colour outputs of every
// shape. The values are small binary fractions, so every product and sum is
// exact in any order and the colours are compared exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "agreement_programs.h"
#include "support/machine_code_run.h"

namespace vxtest {
namespace {

struct FamilyCase {
  std::string name;
  std::string vertex;
  std::string fragment;
  NamedValues uniforms;
  NamedValues attributes;
  Vec4 colour;
  // The colour output compared and how many of its channels (the shape of
  // the output variable).
  uint32_t output = 0;
  uint32_t channels = 4;
  // The issue code and fault of a case that computes a wrong value today;
  // empty when it must compute its value.
  std::string knownFault;
};

void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.name; }

std::string Num(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", static_cast<double>(v));
  return text;
}

std::string Head(bool es300) { return es300 ? "#version 300 es\n" : ""; }
std::string FragHead(bool es300, const char* precision = "mediump") {
  return Head(es300) + "precision " + precision + " float;\n" + (es300 ? "out vec4 c;\n" : "");
}
std::string Colour(bool es300) { return es300 ? "c" : "gl_FragColor"; }
std::string PassVertex(bool es300) {
  return Head(es300) + (es300 ? "in" : "attribute") + " vec4 pos;\nvoid main() { gl_Position = pos; }\n";
}
// A vertex stage computing `value` (a vec4 expression after `body`) into a
// varying, and the fragment stage showing it.
void ThroughVertex(bool es300, const std::string& decls, const std::string& body, const std::string& value,
                   std::string& vertex, std::string& fragment) {
  vertex = Head(es300) + (es300 ? "in vec4 pos; in vec4 a; out vec4 r;\n" : "attribute vec4 pos; attribute vec4 a; varying vec4 r;\n") +
           decls + "void main() {\n" + body + "  r = " + value + ";\n  gl_Position = pos;\n}\n";
  fragment = FragHead(es300) + (es300 ? "in" : "varying") + " vec4 r;\nvoid main() { " + Colour(es300) + " = r; }\n";
}
void InFragment(bool es300, const std::string& decls, const std::string& body, const std::string& value,
                std::string& vertex, std::string& fragment) {
  vertex = PassVertex(es300);
  fragment = FragHead(es300) + decls + "void main() {\n" + body + "  " + Colour(es300) + " = " + value + ";\n}\n";
}

// vec4(e, 0.0, ...) for an expression of n components.
std::string Pad(const std::string& e, int n) {
  static const char* const kTail[5] = {"", ", 0.0, 0.0, 0.0", ", 0.0, 0.0", ", 0.0", ""};
  return "vec4(" + e + kTail[n] + ")";
}

const NamedValues kPoint = {{"pos", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a", {1.0f, 0.5f, 0.25f, 2.0f}}};

// ---- matrices ----

struct Mat {
  int columns = 0, rows = 0;
  float v[4][4] = {};  // [column][row]
};

Mat MakeMat(int columns, int rows, float base) {
  Mat m;
  m.columns = columns;
  m.rows = rows;
  for (int c = 0; c < columns; ++c)
    for (int r = 0; r < rows; ++r) m.v[c][r] = base + static_cast<float>(c * 4 + r) * 0.125f - 0.75f;
  return m;
}
std::vector<float> Flat(const Mat& m) {
  std::vector<float> out;
  for (int c = 0; c < m.columns; ++c)
    for (int r = 0; r < m.rows; ++r) out.push_back(m.v[c][r]);
  return out;
}
Mat Mul(const Mat& a, const Mat& b) {  // a: C x R, b: K x C
  Mat m;
  m.columns = b.columns;
  m.rows = a.rows;
  for (int k = 0; k < b.columns; ++k)
    for (int r = 0; r < a.rows; ++r) {
      float s = 0.0f;
      for (int c = 0; c < a.columns; ++c) s += a.v[c][r] * b.v[k][c];
      m.v[k][r] = s;
    }
  return m;
}
Mat Transpose(const Mat& a) {
  Mat m;
  m.columns = a.rows;
  m.rows = a.columns;
  for (int c = 0; c < a.columns; ++c)
    for (int r = 0; r < a.rows; ++r) m.v[r][c] = a.v[c][r];
  return m;
}
std::string MatType(int columns, int rows) {
  return columns == rows ? "mat" + std::to_string(columns) : "mat" + std::to_string(columns) + "x" + std::to_string(rows);
}
std::string VecType(int n) { return n == 1 ? "float" : "vec" + std::to_string(n); }
std::vector<float> Vector(int n, float base) {
  std::vector<float> v;
  for (int i = 0; i < n; ++i) v.push_back(base + static_cast<float>(i) * 0.5f);
  return v;
}
Vec4 Column(const Mat& m, int c) {
  Vec4 out{0, 0, 0, 0};
  for (int r = 0; r < m.rows; ++r) out[static_cast<size_t>(r)] = m.v[c][r];
  return out;
}

std::vector<FamilyCase> MatrixFamily() {
  std::vector<FamilyCase> out;
  for (bool es300 : {false, true}) {
    for (int columns = 2; columns <= 4; ++columns) {
      for (int rows = 2; rows <= 4; ++rows) {
        if (!es300 && columns != rows) continue;
        const std::string mt = MatType(columns, rows), tag = std::string(es300 ? "Es300_" : "Es100_") + mt;
        const Mat m = MakeMat(columns, rows, 0.25f);
        const std::vector<float> v = Vector(columns, -0.5f), w = Vector(rows, 1.0f);
        const std::string decls = "uniform " + mt + " m; uniform " + VecType(columns) + " v; uniform " + VecType(rows) + " w;\n";
        const NamedValues uniforms = {{"m", Flat(m)}, {"v", v}, {"w", w}};
        for (int stage = 0; stage < 2; ++stage) {
          const char* where = stage == 0 ? "_vertex" : "_fragment";
          auto add = [&](const std::string& what, const std::string& d, const std::string& value, Vec4 colour,
                         NamedValues u) {
            FamilyCase fc;
            fc.name = tag + "_" + what + where;
            (stage == 0 ? ThroughVertex : InFragment)(es300, d, "", value, fc.vertex, fc.fragment);
            fc.uniforms = std::move(u);
            fc.attributes = kPoint;
            fc.colour = colour;
            out.push_back(fc);
          };
          // m * v: rows components.
          Mat vm;
          vm.columns = 1;
          vm.rows = columns;
          for (int i = 0; i < columns; ++i) vm.v[0][i] = v[static_cast<size_t>(i)];
          add("TimesVector", decls, Pad("m * v", rows), Column(Mul(m, vm), 0), uniforms);
          // w * m: columns components (w times each column).
          Vec4 wm{0, 0, 0, 0};
          for (int c = 0; c < columns; ++c)
            for (int r = 0; r < rows; ++r) wm[static_cast<size_t>(c)] += w[static_cast<size_t>(r)] * m.v[c][r];
          add("VectorTimes", decls, Pad("w * m", columns), wm, uniforms);
          // Columns: the last plus twice the first.
          Vec4 col{0, 0, 0, 0};
          for (int r = 0; r < rows; ++r) col[static_cast<size_t>(r)] = m.v[columns - 1][r] + 2.0f * m.v[0][r];
          add("Columns", decls, Pad("m[" + std::to_string(columns - 1) + "] + 2.0 * m[0]", rows), col, uniforms);
          // m * n with n of two columns (ES 1.00: the square n of m's size).
          const int k = es300 ? 2 : columns;
          const Mat n = MakeMat(k, columns, -0.5f);
          NamedValues un = uniforms;
          un["n"] = Flat(n);
          add("TimesMatrix", decls + "uniform " + MatType(k, columns) + " n;\n",
              Pad("(m * n)[" + std::to_string(k - 1) + "]", rows), Column(Mul(m, n), k - 1), un);
          if (es300) {
            // transpose(m): rows columns of columns rows; its last column is
            // m's last row.
            add("Transpose", decls, Pad("transpose(m)[" + std::to_string(rows - 1) + "]", columns),
                Column(Transpose(m), rows - 1), uniforms);
            // From a mat4: its upper-left part; from a scalar: the diagonal.
            const Mat big = MakeMat(4, 4, 0.5f);
            NamedValues ub = uniforms;
            ub["big"] = Flat(big);
            Mat part;
            part.columns = columns;
            part.rows = rows;
            for (int c = 0; c < columns; ++c)
              for (int r = 0; r < rows; ++r) part.v[c][r] = big.v[c][r];
            add("FromMat4", decls + "uniform mat4 big;\n", Pad(mt + "(big)[" + std::to_string(columns - 1) + "]", rows),
                Column(part, columns - 1), ub);
          }
          // Built from scalars of the attribute (a.x = 1) and from one scalar.
          std::string args;
          Mat built;
          built.columns = columns;
          built.rows = rows;
          for (int c = 0; c < columns; ++c)
            for (int r = 0; r < rows; ++r) {
              built.v[c][r] = static_cast<float>(c * rows + r + 1) * 0.25f;
              args += (args.empty() ? "" : ", ") + std::string("a.x * ") + Num(built.v[c][r]);
            }
          if (stage == 1) {
            // The fragment stage has no attribute: the scalars come from w.x,
            // which is 1.0.
            for (size_t at; (at = args.find("a.x")) != std::string::npos;) args.replace(at, 3, "w.x");
          }
          Mat diag;
          diag.columns = columns;
          diag.rows = rows;
          for (int i = 0; i < columns && i < rows; ++i) diag.v[i][i] = 1.5f;
          Vec4 built2 = Column(built, columns - 1);
          const Vec4 d = Column(diag, columns - 1);
          for (size_t i = 0; i < 4; ++i) built2[i] += d[i];
          NamedValues u1 = uniforms;
          u1["w"][0] = 1.0f;
          add("Constructed", decls,
              Pad(mt + "(" + args + ")[" + std::to_string(columns - 1) + "] + " + mt + "(1.5)[" + std::to_string(columns - 1) + "]", rows),
              built2, u1);
        }
      }
    }
  }
  return out;
}

// ---- uniforms of every type ----

struct UniformType {
  const char* name;
  int columns, rows;
  int kind;  // 0 float, 1 int, 2 uint, 3 bool
  bool es300Only;
};
const UniformType kUniformTypes[] = {
    {"float", 1, 1, 0, false}, {"vec2", 1, 2, 0, false},  {"vec3", 1, 3, 0, false},   {"vec4", 1, 4, 0, false},
    {"int", 1, 1, 1, false},   {"ivec2", 1, 2, 1, false}, {"ivec3", 1, 3, 1, false},  {"ivec4", 1, 4, 1, false},
    {"uint", 1, 1, 2, true},   {"uvec2", 1, 2, 2, true},  {"uvec3", 1, 3, 2, true},   {"uvec4", 1, 4, 2, true},
    {"bool", 1, 1, 3, false},  {"bvec2", 1, 2, 3, false}, {"bvec3", 1, 3, 3, false},  {"bvec4", 1, 4, 3, false},
    {"mat2", 2, 2, 0, false},  {"mat3", 3, 3, 0, false},  {"mat4", 4, 4, 0, false},   {"mat2x3", 2, 3, 0, true},
    {"mat2x4", 2, 4, 0, true}, {"mat3x2", 3, 2, 0, true}, {"mat3x4", 3, 4, 0, true},  {"mat4x2", 4, 2, 0, true},
    {"mat4x3", 4, 3, 0, true},
};

std::vector<FamilyCase> UniformFamily() {
  std::vector<FamilyCase> out;
  for (bool es300 : {false, true}) {
    for (const UniformType& t : kUniformTypes) {
      if (t.es300Only && !es300) continue;
      for (int array = 0; array < 2; ++array) {
        const int components = t.columns * t.rows;
        // Element e's component k.
        auto value = [&](int e, int k) -> float {
          switch (t.kind) {
            case 1: return static_cast<float>((e * 16 + k) % 7 - 3);
            case 2: return static_cast<float>(e * 16 + k + 2);
            case 3: return ((e + k) % 3 == 0) ? 1.0f : 0.0f;
            default: return static_cast<float>(e * 16 + k + 1) * 0.125f - 0.5f;
          }
        };
        const int elements = array ? 3 : 1, read = array ? 2 : 0;
        std::vector<float> given;
        for (int e = 0; e < elements; ++e)
          for (int k = 0; k < components; ++k) given.push_back(value(e, k));
        const std::string var = array ? "u[" + std::to_string(read) + "]" : "u";
        // Four probes spread over the components, each as a float.
        std::string parts[4];
        Vec4 colour{0, 0, 0, 0};
        for (int p = 0; p < 4; ++p) {
          if (p >= components) {
            parts[p] = "0.0";
            continue;
          }
          const int k = components <= 4 ? p : (p * (components - 1)) / 3;
          const int column = k / t.rows, row = k % t.rows;
          std::string comp = t.columns > 1 ? var + "[" + std::to_string(column) + "][" + std::to_string(row) + "]"
                             : t.rows > 1  ? var + "[" + std::to_string(row) + "]"
                                           : var;
          parts[p] = t.kind == 0 ? comp : t.kind == 3 ? "(" + comp + " ? 1.0 : 0.0)" : "float(" + comp + ")";
          colour[static_cast<size_t>(p)] = value(read, k);
        }
        const std::string decls = std::string("uniform ") + t.name + " u" + (array ? "[3]" : "") + ";\n";
        const std::string v4 = "vec4(" + parts[0] + ", " + parts[1] + ", " + parts[2] + ", " + parts[3] + ")";
        for (int stage = 0; stage < 2; ++stage) {
          FamilyCase fc;
          fc.name = std::string(es300 ? "Es300" : "Es100") + "Uniform_" + t.name + (array ? "_array" : "") +
                    (stage == 0 ? "_vertex" : "_fragment");
          (stage == 0 ? ThroughVertex : InFragment)(es300, decls, "", v4, fc.vertex, fc.fragment);
          fc.uniforms = {{"u", given}};
          fc.attributes = kPoint;
          fc.colour = colour;
          out.push_back(fc);
        }
      }
    }
  }
  return out;
}

// ---- arrays of structures ----

std::vector<FamilyCase> StructureArrayFamily() {
  std::vector<FamilyCase> out;
  const std::string s = "struct S { vec2 a; float b; };\n";
  // s[0] = ((0.5, 1), 1.5), s[1] = ((2, 2.5), 3), s[2] = ((-1, -0.5), 0.25)
  const NamedValues uniforms = {{"s[0].a", {0.5f, 1.0f}}, {"s[0].b", {1.5f}}, {"s[1].a", {2.0f, 2.5f}},
                                {"s[1].b", {3.0f}},       {"s[2].a", {-1.0f, -0.5f}}, {"s[2].b", {0.25f}},
                                {"k", {1.0f}},            {"u", {0.5f, 1.0f, 1.5f, 2.0f}}};
  for (bool es300 : {false, true}) {
    const std::string v = es300 ? "Es300" : "Es100";
    for (int stage = 0; stage < 2; ++stage) {
      const char* where = stage == 0 ? "_vertex" : "_fragment";
      auto add = [&](const std::string& what, const std::string& decls, const std::string& body, const std::string& value,
                     Vec4 colour) {
        FamilyCase fc;
        fc.name = v + "StructArray_" + what + where;
        (stage == 0 ? ThroughVertex : InFragment)(es300, decls, body, value, fc.vertex, fc.fragment);
        fc.uniforms = uniforms;
        fc.attributes = kPoint;
        fc.colour = colour;
        out.push_back(fc);
      };
      add("UniformConstantIndex", s + "uniform S s[3];\n", "", "vec4(s[2].a, s[0].b, s[1].a.y)", {-1, -0.5f, 1.5f, 2.5f});
      // A uniform index: any index in the vertex stage and in ES 3.00; the
      // ES 1.00 fragment stage takes a loop index.
      if (stage == 0 || es300) {
        add("UniformRuntimeIndex", s + "uniform S s[3]; uniform int k;\n", "",
            "vec4(s[k].a, s[k + 1].b, s[k - 1].a.x)", {2, 2.5f, 0.25f, 0.5f});
      } else {
        add("UniformLoopIndex", s + "uniform S s[3];\n",
            "  vec4 t = vec4(0.0);\n  for (int i = 0; i < 3; i++) { t += vec4(s[i].a, s[i].b, 1.0); }\n", "t",
            {1.5f, 3.0f, 4.75f, 3.0f});
      }
      // A local array of structures, filled member by member and by
      // constructor, read by constant indices.
      add("LocalConstantIndex", s + "uniform vec4 u;\n",
          "  S t[2];\n  t[0] = S(u.xy, u.z);\n  t[1].a = u.wz; t[1].b = u.x * 4.0;\n",
          "vec4(t[1].a, t[0].b, t[1].b - t[0].a.y)", {2, 1.5f, 1.5f, 1.0f});
      // Handed to a function that sums its members.
      add("Parameter", s + "uniform S s[3];\nfloat total(S t[3]) { float x = 0.0; for (int i = 0; i < 3; i++) x += t[i].a.x + t[i].b; return x; }\n",
          "", "vec4(total(s), s[1].b, 0.0, 1.0)", {6.25f, 3, 0, 1});
      // A structure holding an array of structures.
      add("Nested", s + "struct T { S p[2]; float w; };\nuniform vec4 u;\n",
          "  T t;\n  t.p[0] = S(u.xy, u.z); t.p[1] = S(u.zw, u.w); t.w = u.x;\n",
          "vec4(t.p[1].a * t.w, t.p[0].b, t.p[1].b)", {0.75f, 1.0f, 1.5f, 2.0f});
    }
  }
  return out;
}

// ---- colour outputs of every shape ----

std::vector<FamilyCase> ColourOutputFamily() {
  std::vector<FamilyCase> out;
  const NamedValues uniforms = {{"u", {0.25f, -0.5f, 0.75f, 1.5f}}};
  auto add = [&](const std::string& name, const std::string& fragment, Vec4 colour, uint32_t output, uint32_t channels,
                 bool es300) {
    FamilyCase fc;
    fc.name = name;
    fc.vertex = PassVertex(es300);
    fc.fragment = fragment;
    fc.uniforms = uniforms;
    fc.attributes = kPoint;
    fc.colour = colour;
    fc.output = output;
    fc.channels = channels;
    out.push_back(fc);
  };
  add("Es100FragColor", "precision mediump float; uniform vec4 u;\nvoid main() { gl_FragColor = u.wzyx; }\n",
      {1.5f, 0.75f, -0.5f, 0.25f}, 0, 4, false);
  add("Es100FragData0", "precision mediump float; uniform vec4 u;\nvoid main() { gl_FragData[0] = u * 2.0; }\n",
      {0.5f, -1, 1.5f, 3}, 0, 4, false);
  const char* const kTypes[4] = {"float", "vec2", "vec3", "vec4"};
  const char* const kValues[4] = {"u.w", "u.yx", "u.zyx", "u"};
  const Vec4 kColours[4] = {{1.5f, 0, 0, 0}, {-0.5f, 0.25f, 0, 0}, {0.75f, -0.5f, 0.25f, 0}, {0.25f, -0.5f, 0.75f, 1.5f}};
  for (int n = 0; n < 4; ++n) {
    add(std::string("Es300Out_") + kTypes[n],
        std::string("#version 300 es\nprecision mediump float; uniform vec4 u; out ") + kTypes[n] + " o;\nvoid main() { o = " +
            kValues[n] + "; }\n",
        kColours[n], 0, static_cast<uint32_t>(n + 1), true);
    add(std::string("Es300OutAtLocation0_") + kTypes[n],
        std::string("#version 300 es\nprecision mediump float; uniform vec4 u; layout(location = 0) out ") + kTypes[n] +
            " o;\nvoid main() { o = " + kValues[n] + " * 2.0; }\n",
        {kColours[n][0] * 2, kColours[n][1] * 2, kColours[n][2] * 2, kColours[n][3] * 2}, 0, static_cast<uint32_t>(n + 1), true);
  }
  // The output written piecewise, and after a branch.
  add("Es300OutPiecewise",
      "#version 300 es\nprecision mediump float; uniform vec4 u; out vec4 o;\n"
      "void main() { o.xy = u.zw; o.z = u.x + u.y; o.w = 1.0; }\n",
      {0.75f, 1.5f, -0.25f, 1}, 0, 4, true);
  add("Es300OutInBranches",
      "#version 300 es\nprecision mediump float; uniform vec4 u; out vec3 o;\n"
      "void main() { if (u.x > 0.0) o = u.xyz; else o = u.wzy; }\n",
      {0.25f, -0.5f, 0.75f, 0}, 0, 3, true);
  return out;
}

// Reductions of generated programs on which the two evaluators disagreed.
std::vector<FamilyCase> ReproductionFamily() {
  FamilyCase fc;
  // r.w = 1.0 under the first if was lost (the predicated word wrote r.x
  // with 0 instead) when a called function with a loop also returns 1.0:
  // r = (2, 0, pick(0.25) = 1, 1).
  fc.name = "Es100ChannelWriteUnderIfBesideCalledLoop_vertex";
  fc.vertex =
      "attribute vec4 pos; attribute vec4 a; varying vec4 r; uniform float u_t;\n"
      "float pick(float x) {\n"
      "  if (x > 0.5) return 1.0;\n"
      "  for (int i = 0; i < 3; i++) { if (float(i) > x) return float(i); }\n"
      "  return -1.0;\n"
      "}\n"
      "void main() {\n"
      "  vec4 v = vec4(0.0);\n"
      "  if (a.y < u_t) { v.w = 1.0; }\n"
      "  if (a.x > 0.5) { v.x = 2.0; }\n"
      "  v.z += pick(u_t);\n"
      "  r = v; gl_Position = pos;\n"
      "}\n";
  fc.fragment = FragHead(false) + "varying vec4 r;\nvoid main() { gl_FragColor = r; }\n";
  fc.uniforms = {{"u_t", {0.25f}}};
  fc.attributes = {{"pos", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a", {1.0f, -1.0f, 0.0f, 0.0f}}};
  fc.colour = {2, 0, 1, 1};
  // The same select read twice (once for the outer condition, once as its
  // value) in the vertex stage: the outer else copied w with its x taken
  // from the multiplier 2.0 instead of u1.x * 2.0. With u0.x = 0.5 <
  // s.y = 1.5 and a.w = 0 < w.y the value is w = (0.25 * 2, 1.5, 2, 3).
  FamilyCase twice;
  twice.name = "Es300SelectReadTwiceInNestedSelect_vertex";
  twice.vertex =
      "#version 300 es\nin vec4 pos; in vec4 a; out vec4 v; uniform vec4 u0; uniform vec4 u1;\n"
      "void main() { vec4 w = vec4(u1.x * 2.0, u1.y, u1.zw);\n"
      "  v = (u0.x > (a.w > w.y ? a : w).y) ? u0 : (a.w > w.y ? a : w); gl_Position = pos; }\n";
  twice.fragment = FragHead(true) + "in vec4 v;\nvoid main() { c = v; }\n";
  twice.uniforms = {{"u0", {0.5f, 0, 0, 0}}, {"u1", {0.25f, 1.5f, 2.0f, 3.0f}}};
  twice.attributes = {{"pos", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a", {1.0f, 1.0f, 1.0f, 0.0f}}};
  twice.colour = {0.5f, 1.5f, 2.0f, 3.0f};
  return {fc, twice};
}

std::vector<FamilyCase> AllCases() {
  std::vector<FamilyCase> all;
  for (auto make : {MatrixFamily, UniformFamily, StructureArrayFamily, ColourOutputFamily, ReproductionFamily})
    for (FamilyCase& c : make()) all.push_back(std::move(c));
  return all;
}

class ProgramFamilies : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(ProgramFamilies, ColourIsTheReferenceValue) {
  const FamilyCase& c = GetParam();
  const MachineCodeInputs inputs{c.uniforms, c.attributes, {}, {}};
  if (!c.knownFault.empty()) {
    const std::string shows = KnownFaultShows(c.vertex, c.fragment, inputs, c.colour, c.output, c.channels);
    if (!shows.empty()) GTEST_SKIP() << "expected to fail: " << c.knownFault << "; " << shows;
    return;
  }
  ForEachCodeOrigin(c.vertex, c.fragment, inputs, [&](const MachineCodeRun& run) {
    Vec4 got = run.Colour(c.output), want = c.colour;
    // Only the channels the output variable has.
    for (uint32_t k = c.channels; k < 4; ++k) got[k] = want[k] = 0.0f;
    ASSERT_TRUE(run.ok) << c.vertex << c.fragment << run.Describe();
    ExpectNearUlps(got, want, 0, c.name + "\n" + c.vertex + c.fragment + run.Describe());
  });
}

INSTANTIATE_TEST_SUITE_P(MachineCode, ProgramFamilies, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<FamilyCase>& i) { return i.param.name; });

// sin and cos of angles beyond [-pi, pi] in both stages: the code brings
// each angle into range before the sine unit; within 1e-5 of the library
// (the range reduction rounds the angle once).
TEST(MachineCodeTrigonometry, AnglesBeyondPiMatchTheLibrary) {
  const float angles[3] = {4.0f, -7.0f, 20.0f};
  const std::string body = "vec4(sin(u.x), cos(u.y), sin(u.z), cos(u.z))";
  for (int stage = 0; stage < 2; ++stage) {
    std::string vertex, fragment;
    (stage == 0 ? ThroughVertex : InFragment)(false, "uniform highp vec3 u;\n", "", body, vertex, fragment);
    ForEachCodeOrigin(vertex, fragment, {{"u", {angles[0], angles[1], angles[2]}}}, kPoint, [&](const MachineCodeRun& run) {
      ASSERT_TRUE(run.ok) << run.Describe();
      const Vec4 got = run.Colour(0);
      const double want[4] = {std::sin(4.0), std::cos(-7.0), std::sin(20.0), std::cos(20.0)};
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], 1e-5) << "stage " << stage << " channel " << k;
    });
  }
}

}  // namespace

std::vector<AgreementProgram> ProgramFamilyCases() {
  std::vector<AgreementProgram> out;
  for (const FamilyCase& c : AllCases()) {
    // Only colour output 0 is compared by the agreement.
    if (c.output != 0) continue;
    out.push_back({c.name, c.vertex, c.fragment, c.uniforms, c.attributes, 0, {}, c.channels, c.knownFault});
  }
  return out;
}

}  // namespace vxtest
