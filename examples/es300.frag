#version 300 es
// A GLSL ES 3.00 fragment shader: diffuse lighting quantised into a few
// steps, written to the shader's own colour output.
precision highp float;

uniform vec3 u_lightDirection;
uniform uint u_steps;

in vec3 v_normal;
flat in int v_instance;

layout(location = 0) out vec4 fragColor;

float quantise(float value, uint steps) {
  float n = float(steps);
  return floor(value * n) / n;
}

void main() {
  float light = max(dot(normalize(v_normal), -u_lightDirection), 0.0);
  switch (v_instance % 3) {
    case 0:
      light = quantise(light, u_steps);
      break;
    default:
      break;
  }
  fragColor = vec4(vec3(light), 1.0);
}
