// The texture at the interpolated coordinate, tinted by a colour; dark
// texels are lifted to half brightness.
precision mediump float;
uniform sampler2D u_texture;
uniform vec4 u_color;
varying vec2 v_uv;

void main()
{
    vec4 c = texture2D(u_texture, v_uv) * u_color;
    if (c.r < 0.5) {
        c.r = 0.5;
    }
    gl_FragColor = c;
}
