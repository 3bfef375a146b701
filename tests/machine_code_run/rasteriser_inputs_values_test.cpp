// Fragment programs that read what the rasteriser gives the pixel
// (gl_FragCoord, gl_FrontFacing, gl_PointCoord), run as machine code with
// the window position, facing and point coordinate the harness hands the
// generated parameter, and the driver's reserved window constants of an
// unrotated window with depth range [0, 1]. Expected colours are worked out
// by hand from the source.
#include <gtest/gtest.h>

#include <string>

#include "agreement_programs.h"
#include "support/machine_code_run.h"

namespace vxtest {
namespace {

struct RasterCase {
  const char* name;
  const char* vertex;
  const char* fragment;
  NamedValues attributes;
  RasterInputs raster;
  Vec4 colour;
  uint32_t ulps;
};

void PrintTo(const RasterCase& c, std::ostream* os) { *os << c.name; }

const char kVertex100[] = "attribute vec4 pos;\nvoid main() { gl_Position = pos; }\n";
const char kVertex300[] = "#version 300 es\nin vec4 pos;\nvoid main() { gl_Position = pos; }\n";

RasterInputs Pixel(float x, float y, bool front = true, float s = 0.0f, float t = 0.0f) {
  RasterInputs r;
  r.windowX = x;
  r.windowY = y;
  r.frontFacing = front;
  r.pointS = s;
  r.pointT = t;
  return r;
}

class RasteriserInputs : public ::testing::TestWithParam<RasterCase> {};

TEST_P(RasteriserInputs, ColourIsWorkedOutValue) {
  const RasterCase& c = GetParam();
  MachineCodeInputs in;
  in.attributes = c.attributes;
  if (in.attributes.count("pos") == 0) in.attributes["pos"] = {0.0f, 0.0f, 0.0f, 1.0f};
  in.raster = c.raster;
  ForEachCodeOrigin(c.vertex, c.fragment, in, [&](const MachineCodeRun& run) {
    ASSERT_TRUE(run.ok) << run.Describe();
    ExpectNearUlps(run.Colour(0), c.colour, c.ulps, std::string(c.name) + "\n" + run.Describe());
  });
}

const RasterCase kCases[] = {
    // The window position, scaled: (12.5, 40.5) / 8.
    {"FragCoordXY100", kVertex100,
     "precision mediump float;\n"
     "void main() { gl_FragColor = vec4(gl_FragCoord.xy * 0.125, 0.0, 1.0); }\n",
     {}, Pixel(12.5f, 40.5f), {1.5625f, 5.0625f, 0, 1}, 0},
    // The back face's negative x in the generated parameter is not part of
    // the position: still (3.5, 7.5).
    {"FragCoordXYOnBackFace100", kVertex100,
     "precision mediump float;\n"
     "void main() { gl_FragColor = vec4(gl_FragCoord.x, gl_FragCoord.y - 7.0, 0.0, 1.0); }\n",
     {}, Pixel(3.5f, 7.5f, false), {3.5f, 0.5f, 0, 1}, 0},
    // Depth and 1/w from the position the vertex stage hands on: z/w =
    // 0.5/2 = 0.25 gives depth 0.25 * 0.5 + 0.5 = 0.625; 1/w = 0.5.
    {"FragCoordZW100", kVertex100,
     "precision highp float;\n"
     "void main() { gl_FragColor = vec4(gl_FragCoord.zw, gl_FragCoord.x, 1.0); }\n",
     {{"pos", {0, 0, 0.5f, 2}}}, Pixel(2.5f, 1.5f), {0.625f, 0.5f, 2.5f, 1}, 4},
    // A branch on the window position: x = 20.5 is past 16.
    {"FragCoordBranch300", kVertex300,
     "#version 300 es\nprecision mediump float; out vec4 c;\n"
     "void main() { c = gl_FragCoord.x > 16.0 ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 0.0, 1.0, 1.0); }\n",
     {}, Pixel(20.5f, 0.5f), {1, 0, 0, 1}, 0},
    {"FragCoordZW300", kVertex300,
     "#version 300 es\nprecision highp float; out vec4 c;\n"
     "void main() { c = vec4(gl_FragCoord.yx, gl_FragCoord.z * 2.0, gl_FragCoord.w); }\n",
     // z/w = -1 / 4 gives depth 0.375, doubled 0.75; 1/w = 0.25
     {{"pos", {0, 0, -1, 4}}}, Pixel(6.5f, 9.5f), {9.5f, 6.5f, 0.75f, 0.25f}, 4},
    {"FrontFacingFront100", kVertex100,
     "precision mediump float;\n"
     "void main() { gl_FragColor = gl_FrontFacing ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 1.0, 0.0, 1.0); }\n",
     {}, Pixel(0.5f, 0.5f, true), {1, 0, 0, 1}, 0},
    {"FrontFacingBack100", kVertex100,
     "precision mediump float;\n"
     "void main() { gl_FragColor = gl_FrontFacing ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 1.0, 0.0, 1.0); }\n",
     {}, Pixel(0.5f, 0.5f, false), {0, 1, 0, 1}, 0},
    // A back face at window x 0: the facing is the sign of -0.
    {"FrontFacingBackAtWindowEdge300", kVertex300,
     "#version 300 es\nprecision mediump float; out vec4 c;\n"
     "void main() { float f = gl_FrontFacing ? 1.0 : -1.0; c = vec4(f, 0.5 * f, 0.0, 1.0); }\n",
     {}, Pixel(0.0f, 3.5f, false), {-1, -0.5f, 0, 1}, 0},
    {"FrontFacingFront300", kVertex300,
     "#version 300 es\nprecision mediump float; out vec4 c;\n"
     "void main() { c = vec4(float(gl_FrontFacing), float(!gl_FrontFacing), 0.0, 1.0); }\n",
     {}, Pixel(5.5f, 3.5f, true), {1, 0, 0, 1}, 0},
    // The point coordinate as given: (0.25, 0.75).
    {"PointCoord100", kVertex100,
     "precision mediump float;\n"
     "void main() { gl_FragColor = vec4(gl_PointCoord, 0.0, 1.0); }\n",
     {}, Pixel(0.5f, 0.5f, true, 0.25f, 0.75f), {0.25f, 0.75f, 0, 1}, 0},
    {"PointCoordDistance300", kVertex300,
     "#version 300 es\nprecision mediump float; out vec4 c;\n"
     "void main() { vec2 d = gl_PointCoord - vec2(0.5); c = vec4(d, dot(d, d), 1.0); }\n",
     // d = (0.375, -0.25), dot = 0.140625 + 0.0625
     {}, Pixel(0.5f, 0.5f, true, 0.875f, 0.25f), {0.375f, -0.25f, 0.203125f, 1}, 0},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, RasteriserInputs, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RasterCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace vxtest

namespace vxtest {

std::vector<AgreementProgram> RasteriserInputCases() { return AgreementProgramsOf(kCases); }

}  // namespace vxtest
