// BumpMap.fx: models of draw mode 6. Tangent-space normal mapping: the light direction (object
// space, vLightDir.xyz; vLightDir.w is the diffuse share, the rest is ambient) is turned into
// each vertex's tangent frame and lit against the normal map; the decal modulates the result.
// Vertices: position, normal, tangent, one texture coordinate (the 44-byte declaration).

common %%
uniform mat4 mWVP;
uniform vec4 vLightDir;
uniform vec4 vEyePos;
%%

vertex BumpVS %%
out vec2 uv;
out vec3 lightT;
void main() {
  vec3 n = normalize(kz_Normal);
  vec3 t = kz_Tangent.xyz - n * dot(n, kz_Tangent.xyz);
  // A face whose tangent is edge-on to its normal (a floor, a ceiling) gets one across it.
  if (dot(t, t) < 1e-6) t = abs(n.x) < 0.9 ? cross(vec3(0.0, 1.0, 0.0), n) : cross(vec3(0.0, 0.0, 1.0), n);
  t = normalize(t);
  vec3 b = cross(n, t);
  vec3 l = vLightDir.xyz;
  lightT = vec3(dot(l, t), dot(l, b), dot(l, n));
  uv = kz_TexCoord0.xy;
  gl_Position = vec4(kz_Position.xyz, 1.0) * mWVP;
}
%%

fragment BumpPS %%
uniform sampler2D DecaleSamp;
uniform sampler2D NormalSamp;
in vec2 uv;
in vec3 lightT;
void main() {
  vec3 n = normalize(texture(NormalSamp, uv).xyz * 2.0 - 1.0);
  float diffuse = max(dot(n, normalize(lightT)), 0.0);
  float share = clamp(vLightDir.w, 0.0, 1.0);
  vec4 decal = texture(DecaleSamp, uv);
  kz_FragColor = vec4(decal.rgb * ((1.0 - share) + share * diffuse), decal.a);
}
%%

sampler DecaleSamp { texture = DecaleTex; filter = LINEAR; address = WRAP; }
sampler NormalSamp { texture = NormalMap; filter = LINEAR; address = WRAP; }

technique BumpMapDraw {
  pass P0 {
    vertex = BumpVS;
    fragment = BumpPS;
  }
}
