// Generated programs of two families, each run through the client entry
// table with both stages' final IL evaluated, against a reference computed
// here in plain C++ on the same values:
// - varyings of every float shape, single and in arrays, some elements left
//   unwritten, read in the fragment stage directly or through a function
//   that takes them whole;
// - constant arrays of every element type and of several sizes, read by a
//   run-time and by a constant index in either stage, with a uniform below
//   the literals and a literal beside the array.
// Every value is a small multiple of 0.25 and every sum stays far below
// 2^24 quarters, so the reference and the IL agree exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/final_il_run.h"

namespace {

struct Shape {
  const char* name;
  int columns;  // 1 for a scalar or vector
  int rows;     // components of a vector or of a matrix column
  bool es300Only;
};

const Shape kFloatShapes[] = {
    {"float", 1, 1, false},  {"vec2", 1, 2, false},   {"vec3", 1, 3, false},   {"vec4", 1, 4, false},
    {"mat2", 2, 2, false},   {"mat3", 3, 3, false},   {"mat4", 4, 4, false},   {"mat2x3", 2, 3, true},
    {"mat2x4", 2, 4, true},  {"mat3x2", 3, 2, true},  {"mat3x4", 3, 4, true},  {"mat4x2", 4, 2, true},
    {"mat4x3", 4, 3, true},
};

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

// Component r of column c of element e: (16 e + 4 c + r + 1) / 4.
double ElementValue(int e, int c, int r) { return (16 * e + 4 * c + r + 1) * 0.25; }

// A constructor of the shape holding element e's values.
std::string Constructor(const Shape& s, int e, const char* scale) {
  std::string text = std::string(s.name) + "(";
  for (int c = 0; c < s.columns; ++c) {
    for (int r = 0; r < s.rows; ++r) {
      if (c + r > 0) text += ", ";
      text += Number(ElementValue(e, c, r)) + " * " + scale;
    }
  }
  return text + ")";
}

// The access of component r of column c of x.
std::string Component(const Shape& s, const std::string& x, int c, int r) {
  if (s.columns > 1) return x + "[" + std::to_string(c) + "][" + std::to_string(r) + "]";
  if (s.rows > 1) return x + "[" + std::to_string(r) + "]";
  return x;
}

struct Generated {
  std::string name, vertex, fragment;
  vxtest::NamedValues uniforms, attributes;
  double expected;
};

// Varyings: the fragment stage adds up every component of the listed
// elements, each times its own weight.
std::vector<Generated> VaryingPrograms() {
  std::vector<Generated> out;
  const std::vector<std::vector<int>> elementSets = {{0}, {0, 1}, {1}, {0, 2}, {2}, {1, 2}};
  for (bool es300 : {false, true}) {
    for (const Shape& s : kFloatShapes) {
      if (s.es300Only && !es300) continue;
      for (int size : {0, 2, 3}) {  // 0: not an array
        const int elements = size == 0 ? 1 : size;
        // The varying packer gives a matrix as many registers per element
        // as its larger dimension.
        const int rowsPerElement = s.columns > 1 ? std::max(s.columns, s.rows) : 1;
        if (rowsPerElement * elements > 8) continue;
        for (const std::vector<int>& used : elementSets) {
          if (used.back() >= elements) continue;
          if (size == 0 && used.size() > 1) continue;
          for (bool throughFunction : {false, true}) {
            Generated g;
            g.name = std::string(es300 ? "es300_" : "es100_") + s.name + (size ? "[" + std::to_string(size) + "]" : "") +
                     "_e";
            for (int e : used) g.name += std::to_string(e);
            g.name += throughFunction ? "_function" : "_direct";
            const std::string decl = std::string(s.name) + " m" + (size ? "[" + std::to_string(size) + "]" : "");
            // Handed to a function whole, the array is copied whole, so
            // the vertex stage writes every element; read directly, only
            // the summed ones.
            std::vector<int> written = used;
            if (throughFunction) {
              written.clear();
              for (int e = 0; e < elements; ++e) written.push_back(e);
            }
            std::string body;
            for (int e : written) {
              body += std::string("m") + (size ? "[" + std::to_string(e) + "]" : "") + " = " +
                      Constructor(s, e, "a.x") + "; ";
            }
            // The weighted sum over the written components of the varying
            // named `v`.
            double expected = 0.0;
            auto sum = [&](const std::string& v) {
              std::string text = "float t = 0.0;";
              int weight = 1;
              expected = 0.0;
              for (int e : used) {
                const std::string x = v + (size ? "[" + std::to_string(e) + "]" : "");
                for (int c = 0; c < s.columns; ++c) {
                  for (int r = 0; r < s.rows; ++r, ++weight) {
                    text += " t += " + Component(s, x, c, r) + " * " + std::to_string(weight) + ".0;";
                    expected += ElementValue(e, c, r) * weight;
                  }
                }
              }
              return text;
            };
            const std::string parameter = std::string(s.name) + " x" + (size ? "[" + std::to_string(size) + "]" : "");
            std::string functions, colour;
            if (throughFunction) {
              functions = "float f(" + parameter + ") { " + sum("x") + " return t; }";
              colour = "vec4(f(m), 0.0, 0.0, 1.0)";
            } else {
              functions = "float f() { " + sum("m") + " return t; }";
              colour = "vec4(f(), 0.0, 0.0, 1.0)";
            }
            if (es300) {
              g.vertex = "#version 300 es\nin vec4 p; in vec4 a; out " + decl + ";\nvoid main() { " + body +
                         "gl_Position = p; }\n";
              g.fragment = "#version 300 es\nprecision highp float; out vec4 c; in " + decl + ";\n" + functions +
                           "\nvoid main() { c = " + colour + "; }\n";
            } else {
              g.vertex = "attribute vec4 p; attribute vec4 a; varying " + decl + ";\nvoid main() { " + body +
                         "gl_Position = p; }\n";
              g.fragment = "precision mediump float; varying " + decl + ";\n" + functions +
                           "\nvoid main() { gl_FragColor = " + colour + "; }\n";
            }
            g.attributes = {{"p", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a", {1.0f, 0.0f, 0.0f, 0.0f}}};
            g.expected = expected;
            out.push_back(g);
          }
        }
      }
    }
  }
  return out;
}

struct ElementType {
  const char* name;
  const char* elementConstructor;  // the constructor of one element
  int columns, rows;
  bool integer;
};

const ElementType kElementTypes[] = {
    {"float", "float", 1, 1, false}, {"vec2", "vec2", 1, 2, false},     {"vec3", "vec3", 1, 3, false},
    {"vec4", "vec4", 1, 4, false},   {"int", "int", 1, 1, true},        {"ivec2", "ivec2", 1, 2, true},
    {"ivec3", "ivec3", 1, 3, true},  {"ivec4", "ivec4", 1, 4, true},    {"uint", "uint", 1, 1, true},
    {"uvec3", "uvec3", 1, 3, true},  {"mat2", "mat2", 2, 2, false},     {"mat3", "mat3", 3, 3, false},
    {"mat4", "mat4", 4, 4, false},   {"mat2x3", "mat2x3", 2, 3, false}, {"mat3x2", "mat3x2", 3, 2, false},
    {"mat4x3", "mat4x3", 4, 3, false},
};

// Component r of column c of element e: integers 16 e + 4 c + r + 1,
// floats a quarter of that.
double ConstantValue(const ElementType& t, int e, int c, int r) {
  const int n = 16 * e + 4 * c + r + 1;
  return t.integer ? n : n * 0.25;
}

std::string ConstantText(const ElementType& t, double v) {
  if (!t.integer) return Number(v);
  std::string text = std::to_string(static_cast<int>(v));
  if (t.name[0] == 'u') text += "u";
  return text;
}

// Constant arrays: element k of the array (k from the stage's input, or a
// constant), one of its columns, plus a uniform and a literal.
std::vector<Generated> ConstantArrayPrograms() {
  std::vector<Generated> out;
  for (const ElementType& t : kElementTypes) {
    for (int size : {2, 3, 5}) {
      for (bool vertexStage : {true, false}) {
        for (bool runTime : {true, false}) {
          const int k = size - 1 - (size > 2 ? 1 : 0);  // 1, 1, 3
          const int column = t.columns - 1;
          Generated g;
          g.name = std::string(vertexStage ? "vertex_" : "fragment_") + t.name + "[" + std::to_string(size) + "]_" +
                   (runTime ? "runtime" : "constant");
          std::string init = std::string("const ") + t.name + " arr[" + std::to_string(size) + "] = " + t.name +
                             "[](";
          for (int e = 0; e < size; ++e) {
            if (e > 0) init += ", ";
            init += std::string(t.elementConstructor) + "(";
            for (int c = 0; c < t.columns; ++c) {
              for (int r = 0; r < t.rows; ++r) {
                if (c + r > 0) init += ", ";
                init += ConstantText(t, ConstantValue(t, e, c, r));
              }
            }
            init += ")";
          }
          init += ");";
          const std::string index = runTime ? "k" : std::to_string(k);
          // The element is taken whole into a local first (the translator
          // refuses a constant index behind a run-time one).
          std::string sum = std::string(t.name) + " e = arr[" + index + "]; float t = 0.0;";
          std::string element = "e";
          if (t.columns > 1) element += "[" + std::to_string(column) + "]";
          // Weighted sum of the column's components, times 1.5, plus u.x.
          double expected = 0.0;
          for (int r = 0; r < t.rows; ++r) {
            std::string component = t.rows > 1 ? element + "[" + std::to_string(r) + "]" : element;
            if (t.integer) component = "float(" + component + ")";
            sum += " t += " + component + " * " + std::to_string(r + 1) + ".0;";
            expected += ConstantValue(t, k, column, r) * (r + 1);
          }
          expected = expected * 1.5 + 2.0;
          const std::string work = init + " " + sum + " t = t * 1.5 + u.x;";
          if (vertexStage) {
            g.vertex = std::string("#version 300 es\nin vec4 p; in vec4 a; uniform vec4 u; out vec4 o;\n"
                                   "void main() { int k = int(a.x); ") +
                       work + " o = vec4(t, 0.0, 0.0, 1.0); gl_Position = p; }\n";
            g.fragment = "#version 300 es\nprecision highp float; in vec4 o; out vec4 c; void main() { c = o; }\n";
          } else {
            g.vertex = "#version 300 es\nin vec4 p; void main() { gl_Position = p; }\n";
            g.attributes = {{"p", {0.0f, 0.0f, 0.0f, 1.0f}}};
            g.fragment = std::string("#version 300 es\nprecision highp float; uniform vec4 u; uniform int k;"
                                     " out vec4 c;\nvoid main() { ") +
                         work + " c = vec4(t, 0.0, 0.0, 1.0); }\n";
            g.uniforms["k"] = {static_cast<float>(k)};
          }
          g.uniforms["u"] = {2.0f, 0.0f, 0.0f, 0.0f};
          if (vertexStage) {
            g.attributes = {{"p", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a", {static_cast<float>(k), 0.0f, 0.0f, 0.0f}}};
          }
          g.expected = expected;
          out.push_back(g);
        }
      }
    }
  }
  return out;
}

// Runs every program; reports each one that disagrees and the count.
void RunAll(const std::vector<Generated>& programs, const char* family) {
  int agreed = 0;
  for (const Generated& g : programs) {
    const vxtest::FinalILRun run = vxtest::RunFinalIL(g.vertex, g.fragment, g.uniforms, g.attributes);
    const bool right = run.ok && run.colours.count(0) == 1 &&
                       run.Colour(0)[0] == static_cast<float>(g.expected) && run.Colour(0)[1] == 0.0f &&
                       run.Colour(0)[3] == 1.0f;
    if (right) {
      ++agreed;
    } else {
      ADD_FAILURE() << g.name << ": expected " << g.expected << ", got "
                    << (run.ok && run.colours.count(0) == 1 ? std::to_string(run.Colour(0)[0]) : run.error) << "\n"
                    << g.vertex << g.fragment;
    }
  }
  std::printf("%s: %d programs, %d agree with the reference\n", family, static_cast<int>(programs.size()), agreed);
}

TEST(GeneratedArrayPrograms, VaryingsOfEveryShapeAgreeWithTheReference) {
  const std::vector<Generated> programs = VaryingPrograms();
  ASSERT_GT(programs.size(), 100u);
  RunAll(programs, "varyings");
}

TEST(GeneratedArrayPrograms, ConstantArraysOfEveryElementTypeAgreeWithTheReference) {
  const std::vector<Generated> programs = ConstantArrayPrograms();
  ASSERT_GT(programs.size(), 100u);
  RunAll(programs, "constant arrays");
}

}  // namespace
