// A GLSL ES 1.00 vertex shader: transforms the position and passes the colour
// and the texture coordinate on to the fragment stage.
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texcoord;

uniform mat4 u_modelViewProjection;
uniform float u_pointSize;

varying lowp vec4 v_color;
varying mediump vec2 v_texcoord;

void main() {
  v_color = a_color;
  v_texcoord = a_texcoord * 0.5 + vec2(0.5);
  gl_PointSize = u_pointSize;
  gl_Position = u_modelViewProjection * a_position;
}
