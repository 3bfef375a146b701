// A GLSL ES 1.00 fragment shader: a texture lookup tinted by the vertex
// colour, with a gamma curve and a simple band filter.
precision mediump float;

#define SATURATE(x) clamp((x), 0.0, 1.0)
#define BANDS 4

uniform sampler2D u_texture;
uniform vec4 u_tint;

varying vec4 v_color;
varying vec2 v_texcoord;

const float kGamma = 2.2;

vec3 toLinear(vec3 c) {
  return pow(c, vec3(kGamma));
}

void main() {
  vec4 texel = texture2D(u_texture, v_texcoord);
  vec3 rgb = toLinear(texel.rgb) * v_color.rgb;
#ifdef GL_OES_standard_derivatives
  rgb *= 1.0;
#endif
  for (int i = 0; i < BANDS; i++) {
    if (rgb.r > 0.5) {
      rgb.r -= 0.125;
    } else {
      break;
    }
  }
  gl_FragColor = vec4(SATURATE(rgb), texel.a) * u_tint;
}
