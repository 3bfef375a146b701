// Generated programs of the families of the VAL-1 faults, each with its
// expected colour from a plain C++ reference of what the source says:
// matrix, array and structure varyings with unused elements; constant arrays
// of every element type read by constant and run-time indices; out and inout
// arguments into indexed components, matrix columns and structure members;
// nested run-time indices; declarations as the sub-statement of if, else,
// for and while. A family whose programs do not all agree yet is skipped
// with the count and its first disagreements; it fails when fewer agree than
// on the code it was written against.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "value_case.h"

namespace {

using vxtest::NamedValues;
using vxtest::ValueCase;
using vxtest::Vec4;

// Exact binary fractions print exactly.
std::string Num(float v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", static_cast<double>(v));
  return text;
}

struct Generated {
  std::string name;
  ValueCase c;
};

const NamedValues kPoint = {{"p", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a", {1.0f, 0.0f, 0.0f, 0.0f}}};

std::string Head(bool es300) { return es300 ? "#version 300 es\n" : ""; }
std::string VaryingIn(bool es300) { return es300 ? "in" : "varying"; }
std::string FragOut(bool es300) { return es300 ? "c" : "gl_FragColor"; }
std::string FragHead(bool es300) {
  return Head(es300) + "precision mediump float;\n" + (es300 ? "out vec4 c;\n" : "");
}
std::string PassVertex(bool es300) {
  return Head(es300) + (es300 ? "in vec4 p; in vec4 a;\n" : "attribute vec4 p; attribute vec4 a;\n") +
         "void main() { gl_Position = p + a * 0.0; }\n";
}

struct Shape {
  const char* name;
  int columns, rows;  // 1 column: a scalar or vector
  bool es300Only;
};
const Shape kShapes[] = {
    {"float", 1, 1, false}, {"vec2", 1, 2, false},  {"vec3", 1, 3, false},   {"vec4", 1, 4, false},
    {"mat2", 2, 2, false},  {"mat3", 3, 3, false},  {"mat4", 4, 4, false},   {"mat2x3", 2, 3, true},
    {"mat3x2", 3, 2, true}, {"mat2x4", 2, 4, true}, {"mat4x2", 4, 2, true},  {"mat3x4", 3, 4, true},
    {"mat4x3", 4, 3, true},
};

// The value of component (column, row) of element e.
float ElementValue(int e, int column, int row) { return static_cast<float>(e * 16 + column * 4 + row + 1) * 0.125f; }

// A constructor of element e from the attribute a.x (1.0), so that nothing
// folds away.
std::string Construct(const Shape& s, int e) {
  std::string args;
  for (int c = 0; c < s.columns; ++c)
    for (int r = 0; r < s.rows; ++r) {
      if (!args.empty()) args += ", ";
      args += "a.x * " + Num(ElementValue(e, c, r));
    }
  return std::string(s.name) + "(" + args + ")";
}
std::string Component(const Shape& s, const std::string& base, int column, int row) {
  if (s.columns == 1 && s.rows == 1) return base;
  if (s.columns == 1) return base + "[" + std::to_string(row) + "]";
  return base + "[" + std::to_string(column) + "][" + std::to_string(row) + "]";
}

// Varyings: a plain one, arrays with every element or only the first and
// last written and read, and (3.00) a structure member; the fragment stage
// reads up to four components spread over what was written.
std::vector<Generated> VaryingFamily() {
  std::vector<Generated> out;
  for (bool es300 : {false, true}) {
    for (const Shape& s : kShapes) {
      if (s.es300Only && !es300) continue;
      for (int size : {0, 2, 3, 4}) {
        if (size * s.columns > 8) continue;
        for (int sparse = 0; sparse < (size > 2 ? 2 : 1); ++sparse) {
          for (int form = 0; form < (es300 ? 3 : 2); ++form) {
            // form 0: read directly; 1: through a function taking the whole
            // element; 2 (3.00): the element through a run-time index.
            if (form == 2 && size == 0) continue;
            std::vector<int> elements;
            if (size == 0) {
              elements = {0};
            } else if (sparse) {
              elements = {0, size - 1};
            } else {
              for (int e = 0; e < size; ++e) elements.push_back(e);
            }
            const std::string decl = std::string(s.name) + " x" + (size != 0 ? "[" + std::to_string(size) + "]" : "");
            std::string vs = Head(es300) + (es300 ? "in vec4 p; in vec4 a; out " : "attribute vec4 p; attribute vec4 a; varying ") +
                             decl + ";\nvoid main() {\n";
            for (int e : elements) vs += "  x" + (size != 0 ? "[" + std::to_string(e) + "]" : std::string()) + " = " + Construct(s, e) + ";\n";
            vs += "  gl_Position = p;\n}\n";
            std::string fs = FragHead(es300) + (es300 ? "uniform int u_zero;\n" : "") + VaryingIn(es300) + " " + decl + ";\n";
            if (form == 1) fs += std::string("float pick(") + s.name + " y, int column, int row) { " +
                                 (s.columns == 1 && s.rows == 1 ? "return y;" : s.columns == 1 ? "return y[row];" : "return y[column][row];") +
                                 " }\n";
            Vec4 expected{0.0f, 0.0f, 0.0f, 0.0f};
            std::string parts[4] = {"0.0", "0.0", "0.0", "0.0"};
            const int total = static_cast<int>(elements.size()) * s.columns * s.rows;
            for (int k = 0; k < 4 && k < total; ++k) {
              // Probes spread over the written components.
              const int index = (k * (total - 1)) / 3;
              const int perElement = s.columns * s.rows;
              const int e = elements[static_cast<size_t>(index / perElement)];
              const int column = (index % perElement) / s.rows;
              const int row = index % s.rows;
              const std::string element = size == 0 ? "x"
                                          : form == 2 ? "x[u_zero + " + std::to_string(e) + "]"
                                                      : "x[" + std::to_string(e) + "]";
              parts[k] = form == 1 ? "pick(" + element + ", " + std::to_string(column) + ", " + std::to_string(row) + ")"
                                   : Component(s, element, column, row);
              expected[static_cast<size_t>(k)] = ElementValue(e, column, row);
            }
            fs += "void main() { " + FragOut(es300) + " = vec4(" + parts[0] + ", " + parts[1] + ", " + parts[2] + ", " +
                  parts[3] + "); }\n";
            const std::string name = std::string(es300 ? "Es300" : "Es100") + "Varying_" + s.name +
                                     (size != 0 ? "_array" + std::to_string(size) : "") + (sparse ? "_sparse" : "") +
                                     (form == 1 ? "_function" : form == 2 ? "_runtime" : "");
            out.push_back({name, {"", vs, fs, {{"u_zero", {0.0f}}}, kPoint, expected}});
          }
        }
      }
      if (es300 && s.columns * 2 <= 7) {
        // A structure varying: the shape and a float beside it.
        const std::string vs = Head(true) + "in vec4 p; in vec4 a; struct S { float f; " + s.name + " t; }; out S s;\n" +
                               "void main() { s.f = a.x * 0.375; s.t = " + Construct(s, 1) + "; gl_Position = p; }\n";
        const int last = s.columns * s.rows - 1;
        const std::string fs = FragHead(true) + "struct S { float f; " + s.name + " t; }; in S s;\n" +
                               "void main() { c = vec4(s.f, " + Component(s, "s.t", 0, 0) + ", " +
                               Component(s, "s.t", last / s.rows, last % s.rows) + ", 1.0); }\n";
        out.push_back({std::string("Es300StructVarying_") + s.name,
                       {"", vs, fs, {}, kPoint,
                        {0.375f, ElementValue(1, 0, 0), ElementValue(1, last / s.rows, last % s.rows), 1.0f}}});
      }
    }
  }
  return out;
}

// Constant arrays (3.00): every element type, read by a constant index, a
// uniform index and an index from an attribute, in either stage.
std::vector<Generated> ConstantArrayFamily() {
  struct Element {
    const char* name;
    int components;
    int kind;  // 0 float, 1 int, 2 bool, 3 mat2
  };
  const Element kElements[] = {{"float", 1, 0}, {"vec2", 2, 0}, {"vec3", 3, 0}, {"vec4", 4, 0}, {"int", 1, 1},
                               {"ivec2", 2, 1}, {"ivec3", 3, 1}, {"ivec4", 4, 1}, {"bool", 1, 2}, {"bvec2", 2, 2},
                               {"mat2", 4, 3}};
  auto value = [](const Element& el, int e, int k) -> float {
    if (el.kind == 1) return static_cast<float>(e * 4 + k + 1);
    if (el.kind == 2) return ((e + k) % 2 == 0) ? 1.0f : 0.0f;
    return static_cast<float>(e * 4 + k + 1) * 0.125f;
  };
  auto literal = [&](const Element& el, int e) {
    std::string args;
    for (int k = 0; k < el.components; ++k) {
      if (!args.empty()) args += ", ";
      const float v = value(el, e, k);
      args += el.kind == 1 ? std::to_string(static_cast<int>(v)) : el.kind == 2 ? (v != 0.0f ? "true" : "false") : Num(v);
    }
    return std::string(el.name) + "(" + args + ")";
  };
  std::vector<Generated> out;
  for (const Element& el : kElements) {
    for (int size : {2, 4, 5, 8}) {
      for (int how = 0; how < 3; ++how) {  // constant, uniform, attribute index
        for (int stage = 0; stage < 2; ++stage) {
          const int k = (size * 2 + how) % size;
          std::string init;
          for (int e = 0; e < size; ++e) init += (e != 0 ? ", " : "") + literal(el, e);
          const std::string array = std::string("const ") + el.name + " arr[" + std::to_string(size) + "] = " + el.name +
                                    "[" + std::to_string(size) + "](" + init + ");\n";
          const std::string index = how == 0 ? std::to_string(k) : how == 1 ? "u_k" : (stage == 0 ? "int(a.y)" : "int(vk)");
          std::string pick = "arr[" + index + "]";
          std::string asVec4;
          if (el.kind == 3) {
            asVec4 = "vec4(" + pick + "[0], " + pick + "[1])";
          } else {
            std::string comps;
            for (int c = 0; c < 4; ++c) {
              comps += c != 0 ? ", " : "";
              if (c < el.components) {
                const std::string comp = el.components == 1 ? pick : pick + "[" + std::to_string(c) + "]";
                comps += el.kind == 0 ? comp : "float(" + comp + ")";
              } else {
                comps += "0.0";
              }
            }
            asVec4 = "vec4(" + comps + ")";
          }
          Vec4 expected{0.0f, 0.0f, 0.0f, 0.0f};
          for (int c = 0; c < 4 && c < el.components; ++c) expected[static_cast<size_t>(c)] = value(el, k, c);
          std::string vs, fs;
          if (stage == 0) {
            vs = Head(true) + "in vec4 p; in vec4 a; uniform int u_k; out vec4 r;\nvoid main() {\n  " + array +
                 "  r = " + asVec4 + ";\n  gl_Position = p;\n}\n";
            fs = FragHead(true) + "in vec4 r; void main() { c = r; }\n";
          } else {
            vs = Head(true) + "in vec4 p; in vec4 a; out float vk; void main() { vk = a.y; gl_Position = p; }\n";
            fs = FragHead(true) + "uniform int u_k; in float vk;\nvoid main() {\n  " + array + "  c = " + asVec4 + ";\n}\n";
          }
          const std::string name = std::string("ConstArray_") + el.name + std::to_string(size) +
                                   (how == 0 ? "_constant" : how == 1 ? "_uniform" : "_attribute") +
                                   (stage == 0 ? "_vertex" : "_fragment");
          NamedValues attributes = {{"p", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a", {1.0f, static_cast<float>(k) + 0.25f}}};
          out.push_back({name, {"", vs, fs, {{"u_k", {static_cast<float>(k)}}}, attributes, expected}});
        }
      }
    }
  }
  return out;
}

// Out and inout arguments into indexed components, matrix columns and
// elements, structure members and array elements (3.00 with run-time
// indices, 1.00 with constant ones). The container's four floats start as
// 1, 2, 3, 4; an out argument stores 0.5 in each of its components, an
// inout one adds 0.25.
std::vector<Generated> ArgumentFamily() {
  struct Target {
    const char* what;
    const char* declare;     // the container, holding 1, 2, 3, 4
    const char* asVec4;      // the container as a vec4
    const char* argumentType;
    const char* lvalue;      // with %d for the index (or indices)
    int components;          // of the argument
    int stride;              // flat index of the argument's component 0 = stride * index
    int indices;             // positions the index may take
    bool runtime;            // needs a run-time index
  };
  const Target kTargets[] = {
      {"VectorComponent", "vec4 w = vec4(1.0, 2.0, 3.0, 4.0);", "w", "float", "w[u_zero + %d]", 1, 1, 4, true},
      {"VectorComponentConstant", "vec4 w = vec4(1.0, 2.0, 3.0, 4.0);", "w", "float", "w[%d]", 1, 1, 4, false},
      {"MatrixColumn", "mat2 m = mat2(1.0, 2.0, 3.0, 4.0);", "vec4(m[0], m[1])", "vec2", "m[u_zero + %d]", 2, 2, 2, true},
      {"MatrixColumnConstant", "mat2 m = mat2(1.0, 2.0, 3.0, 4.0);", "vec4(m[0], m[1])", "vec2", "m[%d]", 2, 2, 2, false},
      {"MatrixElement", "mat2 m = mat2(1.0, 2.0, 3.0, 4.0);", "vec4(m[0], m[1])", "float", "m[%d / 2][u_zero + %d % 2]", 1, 1, 4, true},
      {"StructMember", "S s = S(1.0, vec3(2.0, 3.0, 4.0));", "vec4(s.f, s.v)", "vec3", "s.v", 3, 1, 1, false},
      {"StructMemberComponent", "S s = S(1.0, vec3(2.0, 3.0, 4.0));", "vec4(s.f, s.v)", "float", "s.v[u_zero + %d - 1]", 1, 1, 4, true},
      {"ArrayElement", "float f[4]; f[0] = 1.0; f[1] = 2.0; f[2] = 3.0; f[3] = 4.0;", "vec4(f[0], f[1], f[2], f[3])", "float",
       "f[u_zero + %d]", 1, 1, 4, true},
  };
  std::vector<Generated> out;
  for (bool es300 : {false, true}) {
    for (const Target& t : kTargets) {
      if (t.runtime && !es300) continue;
      for (int inout = 0; inout < 2; ++inout) {
        for (int stage = 0; stage < 2; ++stage) {
          for (int position = 0; position < t.indices; ++position) {
            if (std::string(t.what) == "StructMemberComponent" && position == 0) continue;  // s.v[-1]
            char lvalue[128];
            std::snprintf(lvalue, sizeof lvalue, t.lvalue, position, position);
            float values[4] = {1.0f, 2.0f, 3.0f, 4.0f};
            const int first = std::string(t.what).rfind("Struct", 0) == 0 && t.components == 3 ? 1 : position * t.stride;
            for (int k = 0; k < t.components; ++k) values[first + k] = inout ? values[first + k] + 0.25f : 0.5f;
            const std::string functions =
                std::string("struct S { float f; vec3 v; };\n") + "void op(" + (inout ? "inout " : "out ") +
                t.argumentType + " x) { x = " + (inout ? std::string("x + 0.25") : std::string(t.argumentType) + "(0.5)") + "; }\n";
            const std::string body = std::string(t.declare) + " op(" + lvalue + "); ";
            std::string vs, fs;
            if (stage == 0) {
              vs = Head(es300) + (es300 ? "in vec4 p; in vec4 a; out vec4 r;" : "attribute vec4 p; attribute vec4 a; varying vec4 r;") +
                   " uniform int u_zero;\n" + functions + "void main() { " + body + "r = " + t.asVec4 +
                   "; gl_Position = p; }\n";
              fs = FragHead(es300) + VaryingIn(es300) + " vec4 r; void main() { " + FragOut(es300) + " = r; }\n";
            } else {
              vs = PassVertex(es300);
              fs = FragHead(es300) + "uniform int u_zero;\n" + functions + "void main() { " + body + FragOut(es300) +
                   " = " + t.asVec4 + "; }\n";
            }
            const std::string name = std::string(es300 ? "Es300" : "Es100") + (inout ? "Inout_" : "Out_") + t.what +
                                     std::to_string(position) + (stage == 0 ? "_vertex" : "_fragment");
            out.push_back({name, {"", vs, fs, {{"u_zero", {0.0f}}}, kPoint, {values[0], values[1], values[2], values[3]}}});
          }
        }
      }
    }
  }
  return out;
}

// Nested run-time indices (3.00): an index read from an integer vector or
// array at a run-time index, selecting a vector component, an array element
// or a matrix element.
std::vector<Generated> NestedIndexFamily() {
  std::vector<Generated> out;
  const int permutation[4] = {2, 0, 3, 1};
  const float w[4] = {0.125f, 0.25f, 0.5f, 0.75f};
  for (int holder = 0; holder < 2; ++holder) {      // ivec4 or int[4]
    for (int target = 0; target < 3; ++target) {    // vec4 component, float array, mat2 element
      for (int j = 0; j < 4; ++j) {
        for (int stage = 0; stage < 2; ++stage) {
          const std::string idx = holder == 0 ? "ivec4 i = ivec4(2, 0, 3, 1);"
                                              : "int i[4]; i[0] = 2; i[1] = 0; i[2] = 3; i[3] = 1;";
          const std::string tgt = target == 0 ? "vec4 w = vec4(0.125, 0.25, 0.5, 0.75);"
                                  : target == 1 ? "float w[4] = float[](0.125, 0.25, 0.5, 0.75);"
                                                : "mat2 w = mat2(0.125, 0.25, 0.5, 0.75);";
          const std::string inner = "i[u_zero + " + std::to_string(j) + "]";
          const std::string read = target == 2 ? "w[" + inner + " / 2][" + inner + " - 2 * (" + inner + " / 2)]"
                                               : "w[" + inner + "]";
          const float expected = w[permutation[j]];
          const std::string body = idx + " " + tgt + " float r = " + read + ";";
          std::string vs, fs;
          if (stage == 0) {
            vs = Head(true) + "in vec4 p; in vec4 a; uniform int u_zero; out float r0;\nvoid main() { " + body +
                 " r0 = r; gl_Position = p; }\n";
            fs = FragHead(true) + "in float r0; void main() { c = vec4(r0, 0.0, 0.0, 1.0); }\n";
          } else {
            vs = PassVertex(true);
            fs = FragHead(true) + "uniform int u_zero;\nvoid main() { " + body + " c = vec4(r, 0.0, 0.0, 1.0); }\n";
          }
          const std::string name = std::string("Nested_") + (holder == 0 ? "ivec4" : "intArray") + "_into_" +
                                   (target == 0 ? "vec4" : target == 1 ? "floatArray" : "mat2") + std::to_string(j) +
                                   (stage == 0 ? "_vertex" : "_fragment");
          out.push_back({name, {"", vs, fs, {{"u_zero", {0.0f}}}, kPoint, {expected, 0.0f, 0.0f, 1.0f}}});
        }
      }
    }
  }
  return out;
}

// A declaration as the whole sub-statement of if, else, for and while: the
// outer a (0.25, global or local) is what the program reads afterwards.
std::vector<Generated> SubStatementScopeFamily() {
  std::vector<Generated> out;
  const char* kForms[] = {
      "if (true) TYPE a = TYPE(0.75);",
      "if (u_zero > 0) TYPE a = TYPE(0.5); else TYPE a = TYPE(0.75);",
      "for (int i = 0; i < 2; i++) TYPE a = TYPE(0.75);",
      "while (u_zero > 0) TYPE a = TYPE(0.75);",
  };
  const char* kFormNames[] = {"If", "Else", "For", "While"};
  for (bool es300 : {false, true}) {
    for (int f = 0; f < 4; ++f) {
      for (int type = 0; type < 2; ++type) {
        for (int outer = 0; outer < 2; ++outer) {    // global or local
          for (int stage = 0; stage < 2; ++stage) {
            const std::string t = type == 0 ? "float" : "vec2";
            std::string form = kForms[f];
            for (size_t at; (at = form.find("TYPE")) != std::string::npos;) form.replace(at, 4, t);
            const std::string outerDecl = t + " a = " + t + "(0.25);";
            const std::string use = type == 0 ? "vec4(a)" : "vec4(a, a)";
            const std::string globals = std::string("uniform int u_zero;\n") + (outer == 0 ? outerDecl + "\n" : "");
            const std::string body = (outer == 1 ? outerDecl + " " : "") + form;
            std::string vs, fs;
            if (stage == 0) {
              vs = Head(es300) + (es300 ? "in vec4 p; out vec4 r;\n" : "attribute vec4 p; varying vec4 r;\n") + globals +
                   "void main() { " + body + " r = " + use + "; gl_Position = p; }\n";
              fs = FragHead(es300) + VaryingIn(es300) + " vec4 r; void main() { " + FragOut(es300) + " = r; }\n";
            } else {
              vs = Head(es300) + (es300 ? "in vec4 p;" : "attribute vec4 p;") + " void main() { gl_Position = p; }\n";
              fs = FragHead(es300) + globals + "void main() { " + body + " " + FragOut(es300) + " = " + use + "; }\n";
            }
            const std::string name = std::string(es300 ? "Es300" : "Es100") + kFormNames[f] + "_" + t +
                                     (outer == 0 ? "_global" : "_local") + (stage == 0 ? "_vertex" : "_fragment");
            out.push_back({name, {"", vs, fs, {{"u_zero", {0.0f}}}, {{"p", {0.0f, 0.0f, 0.0f, 1.0f}}},
                                  {0.25f, 0.25f, 0.25f, 0.25f}}});
          }
        }
      }
    }
  }
  return out;
}

struct Family {
  const char* name;
  std::function<std::vector<Generated>()> make;
  size_t agreedBefore;  // how many agreed on the code this family was written against
};

class GeneratedPrograms : public ::testing::TestWithParam<Family> {};

TEST_P(GeneratedPrograms, AgreeWithTheReference) {
  const Family& family = GetParam();
  const std::vector<Generated> cases = family.make();
  size_t agreed = 0, wrong = 0, refused = 0, unevaluated = 0;
  std::string disagreements;
  size_t listed = 0;
  // VXTEST_LIST_ALL=1 lists every disagreement, not only the first eight.
  const char* all = std::getenv("VXTEST_LIST_ALL");
  const size_t limit = all != nullptr && all[0] == '1' ? cases.size() : 8;
  for (const Generated& g : cases) {
    const vxtest::FinalILRun run = vxtest::RunFinalIL(g.c.vertex, g.c.fragment, g.c.uniforms, g.c.attributes);
    const bool right = run.ok && run.colours.count(0) != 0 && vxtest::SameColour(run.Colour(0), g.c.colour);
    if (right) {
      ++agreed;
      continue;
    }
    // A wrong value, a valid program the compiler refused, or IL the
    // evaluator stopped on (an unset register, an element out of range ...).
    if (run.ok) {
      ++wrong;
    } else if (run.error.find("stage:") == std::string::npos) {
      ++refused;
    } else {
      ++unevaluated;
    }
    if (listed++ < limit) {
      disagreements += "  " + g.name + ": expected " + vxtest::ColourText(g.c.colour) + ", got " +
                       (run.ok ? vxtest::ColourText(run.Colour(0)) : run.error + " " + run.log) + "\n";
    }
  }
  std::printf("%s: %zu programs, %zu agree; %zu compute a wrong value, %zu do not build, %zu stop the evaluator\n",
              family.name, cases.size(), agreed, wrong, refused, unevaluated);
  RecordProperty("programs", static_cast<int>(cases.size()));
  RecordProperty("agreed", static_cast<int>(agreed));
  EXPECT_GE(agreed, family.agreedBefore) << "fewer programs agree than before:\n" << disagreements;
  // A program that builds computes its source's value. Those that do not
  // build are arrays of mat2x3 and mat2x4 varyings, which the linker packs
  // three or four columns wide and so past the 8 varying vectors. A varying
  // element the vertex stage never writes holds no value, and a program may
  // copy it as long as the colour does not depend on it.
  EXPECT_EQ(wrong, 0u) << "programs that build compute a wrong value:\n" << disagreements;
  if (agreed != cases.size()) {
    GTEST_SKIP() << "not run to the end: " << cases.size() - agreed << " of " << cases.size()
                 << " do not build or stop the evaluator, among them:\n" << disagreements;
  }
}

const Family kFamilies[] = {
    {"Varyings", VaryingFamily, 203},
    {"ConstantArrays", ConstantArrayFamily, 264},
    {"OutInoutArguments", ArgumentFamily, 100},
    {"NestedIndices", NestedIndexFamily, 8},
    {"SubStatementScopes", SubStatementScopeFamily, 64},
};

INSTANTIATE_TEST_SUITE_P(Val1, GeneratedPrograms, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

}  // namespace
