#version 300 es
// A GLSL ES 3.00 vertex shader: position and normal transforms, with the
// instance number handed on unchanged.
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec3 a_normal;

uniform mat4 u_modelViewProjection;
uniform mat3 u_normalMatrix;

out vec3 v_normal;
flat out int v_instance;

void main() {
  v_normal = normalize(u_normalMatrix * a_normal);
  v_instance = gl_InstanceID;
  gl_Position = u_modelViewProjection * a_position;
}
