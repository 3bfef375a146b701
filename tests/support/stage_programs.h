// One body of statements computing vec4 r from a vector a, run in both
// stages and both language versions. In the vertex stage a is an attribute
// and r goes out through a varying the fragment stage writes as its colour;
// in the fragment stage a is a varying the vertex stage copies from the
// attribute a_in, and r is the colour. The declarations (uniforms,
// functions) go before main in the stage that holds the body. The vertex
// stage's position is pos unless a program asks for another expression (one
// that reads r makes the body's values feed the position). "$RETURN" in the
// body stands for the statements that hand r on as the end of main does and
// return from main.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "support/colour_in_both_runs.h"

namespace vxtest {

struct ProgramStage {
  bool es300;
  bool vertex;
};

inline void StagePrograms(const ProgramStage& s, const std::string& declarations, const std::string& body,
                          std::string& vertex, std::string& fragment, const std::string& position = "pos") {
  const std::string head = s.es300 ? "#version 300 es\n" : "";
  const std::string in = s.es300 ? "in" : "attribute";
  const std::string vary = s.es300 ? "out" : "varying";
  const std::string fragIn = s.es300 ? "in" : "varying";
  const std::string colour = s.es300 ? "c" : "gl_FragColor";
  const std::string fragHead = head + "precision highp float;\n" + (s.es300 ? "out vec4 c;\n" : "");
  const std::string handOn = s.vertex ? "r_out = r; gl_Position = " + position + ";" : colour + " = r;";
  std::string staged = body;
  for (size_t at = staged.find("$RETURN"); at != std::string::npos; at = staged.find("$RETURN", at)) {
    staged.replace(at, 7, handOn + " return;");
  }
  const std::string main = declarations + "void main() {\n  vec4 r;\n" + staged + "\n  " + handOn + "\n}\n";
  if (s.vertex) {
    vertex = head + in + " vec4 pos; " + in + " vec4 a; " + vary + " vec4 r_out;\n" + main;
    fragment = fragHead + fragIn + " vec4 r_out;\nvoid main() { " + colour + " = r_out; }\n";
  } else {
    vertex = head + in + " vec4 pos; " + in + " vec4 a_in; " + vary + " vec4 a;\n" +
             "void main() { a = a_in; gl_Position = pos; }\n";
    fragment = fragHead + fragIn + " vec4 a;\n" + main;
  }
}

// The four stage and version forms, and the two of ES 3.00 alone (for the
// constructs ES 1.00 does not have).
inline const std::vector<ProgramStage> kEveryStage = {{false, true}, {true, true}, {false, false}, {true, false}};
inline const std::vector<ProgramStage> kVersion300Stages = {{true, true}, {true, false}};

// Every run (its attribute "a" given for a, at position (0, 0, 0, 1)) in
// each of the given stage and version forms, through both evaluators.
inline void ExpectColoursInEveryStage(const std::string& declarations, const std::string& body,
                                      const std::vector<ColourRun>& runs,
                                      const std::vector<ProgramStage>& stages = kEveryStage,
                                      const std::string& position = "pos") {
  for (const ProgramStage s : stages) {
    SCOPED_TRACE(std::string(s.es300 ? "300 es " : "100 ") + (s.vertex ? "vertex stage" : "fragment stage"));
    std::string vertex, fragment;
    StagePrograms(s, declarations, body, vertex, fragment, position);
    std::vector<ColourRun> staged = runs;
    for (ColourRun& run : staged) {
      NamedValues attributes = {{"pos", {0.0f, 0.0f, 0.0f, 1.0f}}};
      attributes[s.vertex ? "a" : "a_in"] = run.attributes.at("a");
      run.attributes = attributes;
    }
    ExpectColoursInBothRuns(vertex, fragment, staged);
  }
}

// A table row of the value tests: a body and the colour it must compute.
struct BodyCase {
  const char* name;
  const char* body;
  Vec4 colour;
};

inline void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

// A table row of the value tests whose body reads at the uniform index
// u_k: the body's declarations and other uniforms, and the colours the runs
// with u_k = 0 and u_k = 1 must compute, in the given stage forms.
struct IndexedBodyCase {
  const char* name;
  const char* declarations;
  const char* body;
  NamedValues uniforms;
  Vec4 colours[2];
  const std::vector<ProgramStage>* stages = &kEveryStage;
};

inline void PrintTo(const IndexedBodyCase& c, std::ostream* os) { *os << c.name; }

inline void ExpectColoursAtBothIndices(const IndexedBodyCase& c) {
  std::vector<ColourRun> runs;
  for (int k = 0; k < 2; ++k) {
    NamedValues uniforms = c.uniforms;
    uniforms["u_k"] = {static_cast<float>(k)};
    runs.push_back({uniforms, {{"a", {0, 0, 0, 0}}}, c.colours[k]});
  }
  ExpectColoursInEveryStage(c.declarations, c.body, runs, *c.stages);
}

}  // namespace vxtest
