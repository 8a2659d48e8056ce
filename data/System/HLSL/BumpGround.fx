// BumpGround.fx: the bump ground of draw mode 7. Tangent-space normal mapping of the ground mesh
// (position, normal, one texture coordinate) under a light that orbits it: vLightDir.xyz is the
// direction the light shines in, in the ground's space; -vLightDir.w is the ambient share.
// g_fTime ripples the light's strength a little.

common %%
uniform mat4 g_mWorldViewProjection;
uniform mat4 g_mWorld;
uniform mat4 g_mWorldInv;
uniform float g_fTime;
uniform vec4 vLightDir;
uniform vec4 vLightInv;
uniform vec4 vEyePos;
%%

vertex GroundVS %%
out vec2 uv;
out vec3 lightT;
void main() {
  vec3 n = normalize(kz_Normal);
  vec3 t = vec3(1.0, 0.0, 0.0) - n * n.x;
  if (dot(t, t) < 1e-6) t = vec3(0.0, 0.0, 1.0) - n * n.z;
  t = normalize(t);
  vec3 b = cross(n, t);
  vec3 l = -vLightDir.xyz;  // toward the light
  lightT = vec3(dot(l, t), dot(l, b), dot(l, n));
  uv = kz_TexCoord0.xy;
  gl_Position = vec4(kz_Position.xyz, 1.0) * g_mWorldViewProjection;
}
%%

fragment GroundPS %%
uniform sampler2D SceneSamp;
uniform sampler2D NormalSamp;
in vec2 uv;
in vec3 lightT;
void main() {
  vec3 n = normalize(texture(NormalSamp, uv).xyz * 2.0 - 1.0);
  float ambient = clamp(-vLightDir.w, 0.0, 1.0);
  float diffuse = max(dot(n, normalize(lightT)), 0.0) * (0.9 + 0.1 * sin(g_fTime * 3.0));
  vec4 decal = texture(SceneSamp, uv);
  kz_FragColor = vec4(decal.rgb * (ambient + (1.0 - ambient) * diffuse), 1.0);
}
%%

sampler SceneSamp { texture = g_txScene; filter = LINEAR; address = WRAP; }
sampler NormalSamp { texture = g_tex_nor; filter = LINEAR; address = WRAP; }

technique RenderScene {
  pass P0 {
    vertex = GroundVS;
    fragment = GroundPS;
  }
}
