#version 300 es
// Built-in calls with constant arguments are constant expressions: each
// const below is folded while the shader is compiled.
precision highp float;

const float kNaN = uintBitsToFloat(0x7fc00000u);
const bvec2 kIsNan = isnan(vec2(1.0, kNaN));
const bvec2 kIsInf = isinf(vec2(uintBitsToFloat(0x7f800000u), 2.0));
const bvec3 kEqual = equal(ivec3(1, 2, 3), ivec3(1, 0, 3));
const bvec2 kNotEqual = notEqual(vec2(1.0, 2.0), vec2(1.0, 3.0));
const mat3x2 kTransposed = transpose(mat2x3(1.0, 2.0, 3.0, 4.0, 5.0, 6.0));
const float kDeterminant = determinant(mat3(2.0, 0.0, 0.0, 0.0, 3.0, 0.0, 1.0, 0.0, 4.0));
const mat2 kInverse = inverse(mat2(2.0, 1.0, 1.0, 1.0));
const mat4x3 kOuter = outerProduct(vec3(1.0, 2.0, 3.0), vec4(0.5));
const vec2 kSelected = mix(vec2(0.0), vec2(1.0), bvec2(true, false));
const uint kSnorm = packSnorm2x16(vec2(0.5, -0.5));
const uint kUnorm = packUnorm2x16(vec2(0.25, 0.75));
const uint kHalf = packHalf2x16(vec2(1.0, -2.0));
const vec2 kFromSnorm = unpackSnorm2x16(kSnorm);
const vec2 kFromUnorm = unpackUnorm2x16(kUnorm);
const vec2 kFromHalf = unpackHalf2x16(kHalf);

// A folded value sizes an array.
float weights[int(kDeterminant)];

layout(location = 0) out vec4 o_color;

void main() {
  weights[0] = kTransposed[2].y + kInverse[1].x + kOuter[3].z;
  o_color = vec4(kFromSnorm + kFromUnorm, kFromHalf) * weights[0];
  if (kIsNan.y && kIsInf.x && !kEqual.y && kNotEqual.y && kSelected.x == 1.0) {
    o_color.x += 1.0;
  }
}
