// A textured quad: the position through a model-view-projection matrix, the
// texture coordinate scaled twice by a counted loop.
attribute vec4 a_position;
uniform mat4 u_mvp;
varying vec2 v_uv;

void main()
{
    vec2 uv = a_position.xy;
    for (int i = 0; i < 2; i++) {
        uv = uv * 0.5 + 0.25;
    }
    v_uv = uv;
    gl_Position = u_mvp * a_position;
}
