// Built-ins whose IL operation the Zentho back end lacks, written in exact
// float-lane forms: round and roundEven (no round_nearest), mix with a
// boolean selector (no cmov_logical) and gl_VertexID (no iadd). Each value
// is worked out by hand and must come out exactly from the final IL and
// from both machine codes, in every stage the construct exists in, on
// float and every vector size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/colour_in_both_runs.h"

namespace vxtest {
namespace {

const char kVertex300[] = "#version 300 es\nin vec4 a_pos; void main() { gl_Position = a_pos; }\n";
const NamedValues kPoint = {{"a_pos", {0.0f, 0.0f, 0.0f, 1.0f}}};

// A fragment-stage program computing `body` from `uniform vec4 u`, and the
// same body computed in the vertex stage and handed on in a varying.
std::string Fragment300(const std::string& body) {
  return "#version 300 es\nprecision highp float; uniform vec4 u; out vec4 o_colour;\n"
         "void main() { o_colour = " + body + "; }\n";
}
std::string VertexComputing(const std::string& body) {
  return "#version 300 es\nin vec4 a_pos; uniform vec4 u; out vec4 v_value;\n"
         "void main() { v_value = " + body + "; gl_Position = a_pos; }\n";
}
const char kFragmentPassing[] =
    "#version 300 es\nprecision highp float; in vec4 v_value; out vec4 o_colour;\n"
    "void main() { o_colour = v_value; }\n";

// Four inputs and what round (one half away from zero) and roundEven (one
// half to the even neighbour) make of them.
struct RoundRow {
  const char* what;
  Vec4 x, round, roundEven;
};

const RoundRow kRoundRows[] = {
    {"the halves the issue names", {-2.5f, -1.5f, 0.5f, 2.5f}, {-3.0f, -2.0f, 1.0f, 3.0f}, {-2.0f, -2.0f, 0.0f, 2.0f}},
    {"the half between 1 and 2, and the odd halves", {1.5f, 3.5f, -3.5f, -0.5f}, {2.0f, 4.0f, -4.0f, -1.0f},
     {2.0f, 4.0f, -4.0f, -0.0f}},
    // Just below and above one half: no rounding of x + 0.5 may carry them
    // over.
    {"next to one half", {0.49999997f, -0.49999997f, 0.50000006f, -2.4999998f}, {0.0f, -0.0f, 1.0f, -2.0f},
     {0.0f, -0.0f, 1.0f, -2.0f}},
    {"away from the halves", {1.5000001f, -1.25f, 7.75f, 1e-30f}, {2.0f, -1.0f, 8.0f, 0.0f}, {2.0f, -1.0f, 8.0f, 0.0f}},
    // Halves of large values: 2^22 + 0.5 (even below), 2^23 - 0.5 (odd
    // below), and values from 2^23 on, which are whole.
    {"large halves and whole values", {4194304.5f, 8388607.5f, -8388607.5f, 16777216.0f},
     {4194305.0f, 8388608.0f, -8388608.0f, 16777216.0f}, {4194304.0f, 8388608.0f, -8388608.0f, 16777216.0f}},
    {"whole values", {0.0f, -7.0f, 8388609.0f, 2.0f}, {0.0f, -7.0f, 8388609.0f, 2.0f},
     {0.0f, -7.0f, 8388609.0f, 2.0f}},
};

// Each size: the whole vector, a float beside a vec3, two vec2s.
const char* const kRoundForms[] = {"F(u)", "vec4(F(u.x), F(u.yzw))", "vec4(F(u.xy), F(u.zw))"};

std::string WithFunction(std::string form, const std::string& function) {
  for (size_t at = form.find('F'); at != std::string::npos; at = form.find('F', at + function.size())) {
    form.replace(at, 1, function);
  }
  return form;
}

TEST(FloatLaneRounding, RoundAndRoundEvenOfEverySizeInBothStages) {
  for (const bool even : {false, true}) {
    const std::string function = even ? "roundEven" : "round";
    for (const char* form : kRoundForms) {
      const std::string body = WithFunction(form, function);
      for (const RoundRow& row : kRoundRows) {
        SCOPED_TRACE(body + ", " + row.what);
        const NamedValues uniforms = {{"u", {row.x[0], row.x[1], row.x[2], row.x[3]}}};
        const Vec4& want = even ? row.roundEven : row.round;
        {
          SCOPED_TRACE("fragment stage");
          ExpectColourInBothRuns(kVertex300, Fragment300(body), uniforms, kPoint, want);
        }
        {
          SCOPED_TRACE("vertex stage");
          ExpectColourInBothRuns(VertexComputing(body), kFragmentPassing, uniforms, kPoint, want);
        }
      }
    }
  }
}

// The forms inside a realistic expression: a texel position snapped to the
// grid at medium precision, and the ES 1.00 front end's round (which it
// declares in both versions).
TEST(FloatLaneRounding, RoundInsideExpressions) {
  const std::string fragment =
      "#version 300 es\nprecision mediump float; uniform vec2 u_uv; uniform float u_size; out vec4 o_colour;\n"
      "void main() { vec2 texel = round(u_uv * u_size) / u_size; float steps = roundEven(u_uv.x * 6.0);\n"
      "  o_colour = vec4(texel, steps, roundEven(-u_size / 16.0)); }\n";
  // u_uv * 8 = (2.5, 3.75): round gives (3, 4), / 8 = (0.375, 0.5);
  // 0.3125 * 6 = 1.875 gives 2; -8 / 16 = -0.5 gives -0.
  ExpectColourInBothRuns(kVertex300, fragment, {{"u_uv", {0.3125f, 0.46875f}}, {"u_size", {8.0f}}}, kPoint,
                         {0.375f, 0.5f, 2.0f, -0.0f});
  const std::string fragment100 =
      "precision highp float; uniform vec4 u;\nvoid main() { gl_FragColor = round(u) + roundEven(u); }\n";
  ExpectColourInBothRuns("attribute vec4 a_pos; void main() { gl_Position = a_pos; }\n", fragment100,
                         {{"u", {-2.5f, 0.5f, 1.5f, 2.25f}}}, kPoint, {-5.0f, 1.0f, 4.0f, 4.0f});
}

// mix(x, y, s) with a boolean s is y where s is true and x elsewhere, exactly:
// x = 1e30 and y = 1 give 1 where a blend x + (y - x) * s would give 0.
TEST(FloatLaneBooleanMix, SelectsPerComponentInBothStages) {
  struct Case {
    const char* body;
    NamedValues uniforms;
    Vec4 colour;
  };
  const std::vector<Case> cases = {
      {"mix(u, u_y, u_b)",
       {{"u", {1e30f, 2.0f, -3.0f, 16777215.0f}}, {"u_y", {1.0f, 6.0f, 7.0f, -1.0f}}, {"u_b", {1, 0, 0, 1}}},
       {1.0f, 2.0f, -3.0f, -1.0f}},
      // A vec3 selected by a comparison and a float beside it; a vec2 by
      // not() of a uniform and one by a constructor.
      {"vec4(mix(u.xyz, u_y.xyz, greaterThan(u.xyz, vec3(0.0))), mix(u.w, u_y.w, u_b.w))",
       {{"u", {-1.0f, 0.5f, 0.0f, 4.0f}}, {"u_y", {10.0f, 20.0f, 30.0f, 40.0f}}, {"u_b", {0, 0, 0, 0}}},
       {-1.0f, 20.0f, 0.0f, 4.0f}},
      {"vec4(mix(u.xy, u_y.xy, not(u_b.xy)), mix(u.zw, u_y.zw, bvec2(u.z < u.w, false)))",
       {{"u", {1.0f, 2.0f, 3.0f, 4.0f}}, {"u_y", {5.0f, 6.0f, 7.0f, 8.0f}}, {"u_b", {1, 0, 0, 0}}},
       {1.0f, 6.0f, 7.0f, 4.0f}},
  };
  const std::string declarations = "uniform vec4 u_y; uniform bvec4 u_b; ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const std::string fragment =
        "#version 300 es\nprecision highp float; uniform vec4 u; " + declarations +
        "out vec4 o_colour;\nvoid main() { o_colour = " + c.body + "; }\n";
    const std::string vertex = "#version 300 es\nin vec4 a_pos; uniform vec4 u; " + declarations +
                               "out vec4 v_value;\nvoid main() { v_value = " + c.body + "; gl_Position = a_pos; }\n";
    {
      SCOPED_TRACE("fragment stage");
      ExpectColourInBothRuns(kVertex300, fragment, c.uniforms, kPoint, c.colour);
    }
    {
      SCOPED_TRACE("vertex stage");
      ExpectColourInBothRuns(vertex, kFragmentPassing, c.uniforms, kPoint, c.colour);
    }
  }
}

// gl_VertexID is the vertex's index in the draw plus the draw's first
// vertex, exact up to 2^24.
TEST(FloatLaneVertexId, IsTheIndexPlusTheFirstVertex) {
  const std::string vertex =
      "#version 300 es\nin vec4 a_pos; out vec4 v_value;\n"
      "float Twice() { return float(gl_VertexID) * 2.0; }\n"
      "void main() {\n"
      "  int id = gl_VertexID;\n"
      "  v_value = vec4(float(id), Twice(), float(gl_VertexID % 3), id == 1005 ? 1.0 : 0.0);\n"
      "  gl_Position = a_pos; }\n";
  struct Row {
    float index, first;
    Vec4 colour;
  };
  const Row rows[] = {
      {0.0f, 0.0f, {0.0f, 0.0f, 0.0f, 0.0f}},
      {5.0f, 1000.0f, {1005.0f, 2010.0f, 0.0f, 1.0f}},
      {7.0f, 0.0f, {7.0f, 14.0f, 1.0f, 0.0f}},
      {16777214.0f, 1.0f, {16777215.0f, 33554430.0f, 0.0f, 0.0f}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("vertex " + std::to_string(r.index) + " of a draw from " + std::to_string(r.first));
    FinalILInputs inputs{{}, kPoint, {}};
    inputs.vertex = {r.index, r.first};
    ExpectColourInBothRuns(vertex, kFragmentPassing, inputs, r.colour);
  }
}

// The usual full-screen triangle without vertex buffers: vertices 0, 1, 2
// give the corners (-1, -1), (-1, 3) and (3, -1) and the texture
// coordinates (0, 0), (0, 2) and (2, 0).
TEST(FloatLaneVertexId, PlacesTheCornersOfAFullScreenTriangle) {
  const std::string vertex =
      "#version 300 es\nout vec2 v_uv;\n"
      "void main() { v_uv = vec2(float(gl_VertexID / 2), float(gl_VertexID % 2)) * 2.0;\n"
      "  gl_Position = vec4(v_uv * 2.0 - 1.0, 0.0, 1.0); }\n";
  const std::string fragment =
      "#version 300 es\nprecision mediump float; in vec2 v_uv; out vec4 o_colour;\n"
      "void main() { o_colour = vec4(v_uv, 0.0, 1.0); }\n";
  const Vec4 uv[3] = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 2.0f, 0.0f, 1.0f}, {2.0f, 0.0f, 0.0f, 1.0f}};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE("vertex " + std::to_string(k));
    FinalILInputs inputs;
    inputs.vertex = {static_cast<float>(k), 0.0f};
    ExpectColourInBothRuns(vertex, fragment, inputs, uv[k]);
  }
}

}  // namespace
}  // namespace vxtest
