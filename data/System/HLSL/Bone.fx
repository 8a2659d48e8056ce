// GPU skinning of draw mode 5. Each vertex follows two bones of the palette: bone a (first index
// byte) with the vertex's weight and bone b (second index byte) with the rest, the way the CPU
// skinning blends them; a weight outside (0, 1) leaves bone a alone. matWorld[i] moves a point
// from the rest pose into bone i's pose.

common %%
uniform mat4 matWorld[32];
uniform mat4 mViewProj;
uniform vec4 vLightDir;   // direction the light travels; w: ambient level
uniform bool bLight;
uniform float fTime;
uniform float uv_offset_u;
uniform float uv_offset_v;
%%

vertex SkinVS %%
out vec4 vColor;
out vec2 vUv;
void main() {
  int a = int(kz_BlendIndices.x + 0.5);
  int b = int(kz_BlendIndices.y + 0.5);
  float w = kz_BlendWeight.x;
  vec4 p = vec4(kz_Position.xyz, 1.0);
  vec4 n = vec4(kz_Normal, 0.0);
  vec4 sp;
  vec3 sn;
  if (w > 0.0 && w < 1.0) {
    vec4 pa = p * matWorld[a];
    sp = pa + (p * matWorld[b] - pa) * (1.0 - w);
    sn = mix((n * matWorld[b]).xyz, (n * matWorld[a]).xyz, w);
  } else {
    sp = p * matWorld[a];
    sn = (n * matWorld[a]).xyz;
  }
  vec4 c = kz_Color0;
  if (bLight) {
    float d = max(dot(normalize(sn), -normalize(vLightDir.xyz)), 0.0);
    c.rgb *= clamp(vLightDir.w + d, 0.0, 1.0);
  }
  vColor = c;
  vUv = kz_TexCoord0.xy + vec2(uv_offset_u, uv_offset_v);
  gl_Position = vec4(sp.xyz, 1.0) * mViewProj;
}
%%

fragment SkinPS %%
uniform sampler2D Stage0;
in vec4 vColor;
in vec2 vUv;
void main() { kz_FragColor = vColor * texture(Stage0, vUv); }
%%

sampler Stage0 { stage = 0; }

technique BoneTechnique {
  pass P0 { vertex = SkinVS; fragment = SkinPS; }
}
