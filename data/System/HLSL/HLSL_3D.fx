// The 3D passes of the shader path. Every technique draws into one square target:
//   ShadowMapTexZ_Technique   shadow map: linear depth from the light (red channel)
//   ShadowMapTechnique        scene target: lit models, darkened by the shadow colour in shadow
//   ReflectionModokiTechnique scene target: reflective materials over a mirrored copy of the scene
//   DepthOfFieldTexTechnique  depth-of-field target: blur amount from the view depth
//   BloomPolyTechnique        bloom source: glowing materials only, bright
//   BloomTexTechnique         four shrunk, softened copies of the bloom source (screen quads)
//   BlendSoftTechnique        scratch target: the scene blurred by depth, at half size (screen quad)
//   BlendGlowTechnique        scratch target: the sum of the bloom copies, at quarter size (screen quad)
//   BlendTechnique            the result: the scene mixed with its blur by depth, plus the bloom
//                             (screen quad)
//   ReflectionBasicTechnique  lit models for the cube-map routines
//   ReflectionTechnique       a model mirroring the cube map
// No technique samples the target it draws into.

common %%
uniform mat4 World;
uniform mat4 WVProj;
uniform mat4 WView;
uniform mat4 LightVProj;
uniform vec4 Ambient;
uniform vec4 vLightDir;
uniform vec4 Light;
uniform vec4 LightColor;
uniform vec4 Diffuse;
uniform bool LightFlag;
uniform bool ModelLightFlag;
uniform bool ShadowMapFlag;
uniform bool TexFlag;
uniform bool BloomFlag;
uniform float Margin;
uniform float Reflectivity;
uniform float bloom_power;
uniform float g_fTime;
// The material's scroll offsets. The mesh update writes them into the vertices' uvs of every draw
// mode these programs draw (as the fixed path needs), so adding them here would scroll twice.
uniform float uv_offset_u;
uniform float uv_offset_v;
uniform float uv_rot;

// Depth from the light, stored linearly over the light's far distance.
const float kLightFar = 1000.0;
// View depth where the depth of field starts to blur, and over how far it reaches full blur. The
// walking camera stands 60 to 95 units from the character it follows: that stays sharp.
const float kFocusFar = 120.0;
const float kFocusRange = 250.0;
%%

// ---- Model programs ----

vertex ModelVS %%
uniform sampler2D ShadowSampler;
out vec4 vColor;
out vec2 vUv;
out vec3 vNormal;
out vec4 vWorld;
out vec4 vClip;
out float vViewDepth;
out vec4 vLightLookup;
out vec2 vLightDepth;
void main() {
  vWorld = vec4(kz_Position.xyz, 1.0) * World;
  vClip = vWorld * WVProj;
  vec4 light = vWorld * LightVProj;
  vNormal = (vec4(kz_Normal, 0.0) * World).xyz;
  vColor = kz_Color0;
  vUv = kz_TexCoord0.xy;
  gl_Position = vClip;
  vViewDepth = vClip.w;
  // Where the shadow map is read for this point (vLightLookup), the point's own depth from the
  // light and how far nearer than the point the map may hold a surface before the point counts as
  // shadowed (vLightDepth). The point is moved off its surface along the normal by about a
  // shadow-map texel (more where the light grazes it), and the depth compare allows a margin that
  // grows with the surface's slope to the light, so that a surface does not shadow itself. All of
  // it is linear in the position across a flat face, so it is worked out here and interpolated
  // rather than per pixel.
  vec3 toLight = -normalize(vLightDir.xyz);
  float nl = dot(vNormal, vNormal);
  vec3 n = nl > 1e-8 ? vNormal * inversesqrt(nl) : vec3(0.0);
  float cosine = nl > 1e-8 ? dot(n, toLight) : 1.0;
  // The light's frustum is as wide as it is deep: a texel spans depth / size there.
  float texel = light.w / float(textureSize(ShadowSampler, 0).x);
  float c = abs(cosine);
  float sine = sqrt(clamp(1.0 - c * c, 0.0, 1.0));
  vLightLookup = light;
  if (nl > 1e-8) vLightLookup += vec4((cosine >= 0.0 ? n : -n) * texel * (0.5 + 1.5 * sine), 0.0) * LightVProj;
  float slope = min(sine / max(c, 0.05), 8.0);
  vLightDepth = vec2(light.w, Margin * kLightFar * 0.2 + texel * (0.5 + slope));
}
%%

// The depth-of-field pass's vertex program: the position as ModelVS works it out, and the view
// depth; none of the scene's lighting and shadow terms, which its fragments do not read.
vertex DepthVS %%
out float vViewDepth;
void main() {
  vec4 world = vec4(kz_Position.xyz, 1.0) * World;
  vec4 clip = world * WVProj;
  gl_Position = clip;
  vViewDepth = clip.w;
}
%%

// The bloom pass's vertex program: the position as ModelVS works it out, the colour and the uv.
vertex GlowVS %%
out vec4 vColor;
out vec2 vUv;
void main() {
  vec4 world = vec4(kz_Position.xyz, 1.0) * World;
  gl_Position = world * WVProj;
  vColor = kz_Color0;
  vUv = kz_TexCoord0.xy;
}
%%

vertex LightVS %%
out float vDepth;
void main() {
  vec4 p = vec4(kz_Position.xyz, 1.0) * World * LightVProj;
  vDepth = p.w / kLightFar;
  gl_Position = p;
}
%%

fragment ShadowDepthPS %%
in float vDepth;
void main() { kz_FragColor = vec4(vDepth, vDepth, vDepth, 1.0); }
%%

fragment ScenePS %%
uniform sampler2D Tex1Sampler;
uniform sampler2D ShadowSampler;

in vec4 vColor;
in vec2 vUv;
in vec3 vNormal;
in vec4 vLightLookup;
in vec2 vLightDepth;

// How much of the light reaches a point (1 lit, 0 in shadow). A lit surface turned from the light
// is in its own shade. Otherwise the shadow map is read where the vertex stage put the point
// (vLightLookup) and compared with its depth less the allowed margin (vLightDepth.y); four
// neighbouring texels are compared and blended bilinearly, so the shadow's edge is smooth.
float LightReach(float cosine, bool lit) {
  // Toward the terminator the surface's own shading takes over from the map.
  float facing = lit ? clamp(cosine * 8.0, 0.0, 1.0) : 1.0;
  if (facing <= 0.0 || vLightDepth.x <= 0.0) return facing;
  vec4 lp = vLightLookup;
  if (lp.w <= 0.0) return facing;
  float depth = (lp.w - vLightDepth.y) * (1.0 / kLightFar);
  float w = 0.5 / lp.w;
  vec2 uv = vec2(lp.x * w + 0.5, 0.5 - lp.y * w);
  if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) return facing;
  ivec2 last = textureSize(ShadowSampler, 0) - 1;
  vec2 at = uv * vec2(last + 1) - 0.5;
  vec2 base = floor(at);
  vec2 f = at - base;
  // The four texels read directly, clamped to the map's edge as its sampler does. With uv inside
  // the map the lower corner lies at -1 at the least and the upper at the last texel at the most,
  // so each needs one bound.
  ivec2 b0 = max(ivec2(base), ivec2(0));
  ivec2 b1 = min(ivec2(base) + 1, last);
  vec4 reach;
  reach.x = depth > texelFetch(ShadowSampler, b0, 0).r ? 0.0 : 1.0;
  reach.y = depth > texelFetch(ShadowSampler, ivec2(b1.x, b0.y), 0).r ? 0.0 : 1.0;
  reach.z = depth > texelFetch(ShadowSampler, ivec2(b0.x, b1.y), 0).r ? 0.0 : 1.0;
  reach.w = depth > texelFetch(ShadowSampler, b1, 0).r ? 0.0 : 1.0;
  return min(facing, mix(mix(reach.x, reach.y, f.x), mix(reach.z, reach.w, f.x), f.y));
}

void main() {
  vec4 base = vColor;
  if (TexFlag) base *= texture(Tex1Sampler, vUv);
  vec3 c = base.rgb;
  float nl = dot(vNormal, vNormal);
  vec3 n = nl > 1e-8 ? vNormal * inversesqrt(nl) : vec3(0.0);
  // The cosine to the light, for the shading and for the shadow's terminator.
  float cosine = dot(n, -normalize(vLightDir.xyz));
  bool lit = LightFlag && ModelLightFlag;
  if (lit) c = base.rgb * clamp(Ambient.rgb + vec3(max(cosine, 0.0)), 0.0, 1.0);
  if (ShadowMapFlag) {
    float shade = 1.0 - LightReach(cosine, lit);
    c = mix(c, LightColor.rgb, LightColor.a * shade);
  }
  kz_FragColor = vec4(c, base.a);
}
%%

fragment ReflectionModokiPS %%
uniform sampler2D Tex1Sampler;
uniform sampler2D Tex2Sampler;
in vec4 vColor;
in vec2 vUv;
in vec3 vNormal;
in vec4 vClip;
void main() {
  vec4 base = vColor;
  if (TexFlag) base *= texture(Tex1Sampler, vUv);
  // The scene as seen mirrored at this pixel: the copy of the scene target read upside down,
  // rippled a little by the surface normal.
  vec2 screen = vec2(vClip.x / vClip.w * 0.5 + 0.5, 0.5 - vClip.y / vClip.w * 0.5);
  vec3 n = normalize(vNormal);
  vec2 mirrored = clamp(vec2(screen.x + n.x * 0.03, 1.0 - screen.y + n.z * 0.03), 0.0, 1.0);
  vec3 seen = texture(Tex2Sampler, mirrored).rgb;
  vec3 c = mix(base.rgb * Diffuse.rgb, seen, clamp(Reflectivity, 0.0, 1.0));
  kz_FragColor = vec4(c, base.a * Diffuse.a);
}
%%

fragment DepthOfFieldPS %%
in float vViewDepth;
void main() {
  float blur = clamp((vViewDepth - kFocusFar) / kFocusRange, 0.0, 1.0);
  kz_FragColor = vec4(blur, blur, blur, 1.0);
}
%%

fragment BloomPolyPS %%
uniform sampler2D Tex1Sampler;
in vec4 vColor;
in vec2 vUv;
void main() {
  vec4 base = vColor;
  if (TexFlag) base *= texture(Tex1Sampler, vUv);
  kz_FragColor = vec4(clamp(base.rgb * base.a * bloom_power, 0.0, 1.0), 1.0);
}
%%

// ---- Screen quads (pre-transformed, over the fixed vertex stage) ----

fragment BloomTexPS %%
uniform sampler2D Tex1Sampler;
void main() {
  // A 4 x 4 box of bilinear taps over the full-size source: each shrunk copy is smooth. The taps
  // stop at the centres of the source's edge texels, as a clamping sampler would: the source's
  // sampler wraps (the models' textures repeat), and the copies' edges would take in the
  // opposite edge of the screen.
  vec2 uv = kz_TexCoord[0].xy;
  vec2 texel = 1.0 / vec2(textureSize(Tex1Sampler, 0));
  vec2 step = texel * 4.0;
  vec2 lo = texel * 0.5, hi = 1.0 - texel * 0.5;
  vec3 sum = vec3(0.0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) sum += texture(Tex1Sampler, clamp(uv + (vec2(x, y) - 1.5) * step, lo, hi)).rgb;
  kz_FragColor = vec4(sum / 16.0, 1.0);
}
%%

// The blend works in three steps. The depth-of-field blur of the scene (eight taps on two rings
// around a point, up to 8 texels out at full blur) is smooth, so it is taken at half the target's
// resolution into the scratch target; so is the sum of the four bloom copies. The full-size blend
// then reads the sharp scene, the blur amount and those two, one read each.

// The soft scene at a point: the point and eight taps around it, every other one on the outer ring
// (up to 8 texels out at full blur) and the rest halfway in. The pattern is turned by 33.75
// degrees: an outer tap straight beside the point would carry a far surface's blur across the
// edge of a sharp one in front of it, outer taps on the diagonals spread the far edge too little.
fragment BlendSoftPS %%
uniform sampler2D Tex1Sampler;
uniform sampler2D Tex2Sampler;
void main() {
  vec2 uv = kz_TexCoord[0].xy;
  float blur = texture(Tex1Sampler, uv).r;
  vec2 texel = 1.0 / vec2(textureSize(Tex2Sampler, 0));
  float radius = blur * 8.0;
  vec3 soft = texture(Tex2Sampler, uv).rgb;
  for (int k = 0; k < 8; ++k) {
    float a = float(k) * 0.785398 + 0.589049;  // 45 degrees apart
    vec2 d = vec2(cos(a), sin(a)) * texel * radius;
    soft += texture(Tex2Sampler, uv + ((k & 1) == 0 ? d : d * 0.5 + texel * 0.25)).rgb;
  }
  kz_FragColor = vec4(soft / 9.0, 1.0);
}
%%

// The bloom at a point, as the blend adds it. The four shrunk copies lie side by side in the top
// row of the bloom target: copy k starts at 256 k texels and is 1/8, 1/16, 1/32 and 1/48 of the
// target wide.
fragment BlendGlowPS %%
uniform sampler2D Tex3Sampler;
void main() {
  vec2 uv = kz_TexCoord[0].xy;
  vec2 size = vec2(textureSize(Tex3Sampler, 0));
  const float scale[4] = float[4](1.0 / 8.0, 1.0 / 16.0, 1.0 / 32.0, 1.0 / 48.0);
  const float weight[4] = float[4](0.25, 0.3, 0.25, 0.2);
  vec3 glow = vec3(0.0);
  for (int k = 0; k < 4; ++k) {
    // Copy texel p holds the source at p / side (pixel centres on whole coordinates): source
    // point uv lies half a texel further in.
    vec2 at = (vec2(256.0 * float(k), 0.0) + 0.5) / size + clamp(uv, 0.002, 0.998) * scale[k];
    glow += texture(Tex3Sampler, at).rgb * weight[k];
  }
  kz_FragColor = vec4(clamp(glow * 2.5, 0.0, 1.0), 1.0);
}
%%

fragment BlendPS %%
uniform sampler2D Tex1Sampler;
uniform sampler2D Tex2Sampler;
uniform sampler2D Tex4Sampler;

// Where the blend finds the soft scene and the bloom sum in the scratch target (Tex4): the soft
// scene fills its top-left quarter (half size), the bloom sum the quarter-size square beside it.
// A point is kept half a texel inside its area, so the filtered tap reads nothing outside it.
vec2 SoftAt(vec2 uv, float side) {
  float half_ = side * 0.5;
  return clamp(uv * half_, vec2(0.5), vec2(half_ - 0.5)) / side;
}
vec2 GlowAt(vec2 uv, float side) {
  float quarter = side * 0.25;
  return (vec2(side * 0.5, 0.0) + clamp(uv * quarter, vec2(0.5), vec2(quarter - 0.5))) / side;
}

void main() {
  vec2 uv = kz_TexCoord[0].xy;
  vec3 sharp = texture(Tex2Sampler, uv).rgb;
  // The blur amount changes smoothly across a surface: its nearest texel is read, which costs
  // less than a filtered tap.
  ivec2 blurSize = textureSize(Tex1Sampler, 0);
  float blur = texelFetch(Tex1Sampler, min(ivec2(uv * vec2(blurSize)), blurSize - 1), 0).r;
  float side = float(textureSize(Tex4Sampler, 0).x);
  vec3 c = mix(sharp, texture(Tex4Sampler, SoftAt(uv, side)).rgb, blur);
  if (BloomFlag) c += texture(Tex4Sampler, GlowAt(uv, side)).rgb;
  kz_FragColor = vec4(clamp(c, 0.0, 1.0), 1.0);
}
%%

// ---- Cube-map reflection ----

vertex ReflectionVS %%
out vec4 vColor;
out vec2 vUv;
out vec3 vNormal;
out vec3 vView;
void main() {
  vec4 p = vec4(kz_Position.xyz, 1.0);
  vNormal = (vec4(kz_Normal, 0.0) * World).xyz;
  vView = (p * World).xyz;
  vColor = kz_Color0;
  float c = cos(uv_rot), s = sin(uv_rot);
  vUv = vec2(c * kz_TexCoord0.x - s * kz_TexCoord0.y, s * kz_TexCoord0.x + c * kz_TexCoord0.y);
  gl_Position = p * World * WVProj;
}
%%

fragment ReflectionBasicPS %%
in vec4 vColor;
in vec2 vUv;
in vec3 vNormal;
void main() {
  float d = max(dot(normalize(vNormal), -normalize(Light.xyz)), 0.0);
  kz_FragColor = vec4(vColor.rgb * Diffuse.rgb * clamp(Ambient.rgb * 0.5 + vec3(d), 0.0, 1.0), vColor.a);
}
%%

fragment ReflectionPS %%
uniform samplerCube EnvSampler;
in vec4 vColor;
in vec3 vNormal;
in vec3 vView;
void main() {
  vec3 n = normalize(vNormal);
  vec3 r = reflect(normalize(vView), n);
  vec3 env = texture(EnvSampler, r).rgb;
  kz_FragColor = vec4(mix(vColor.rgb * Diffuse.rgb, env, clamp(Reflectivity, 0.0, 1.0)), vColor.a);
}
%%

sampler Tex1Sampler { texture = Tex1; filter = LINEAR; address = WRAP; }
sampler Tex2Sampler { texture = Tex2; filter = LINEAR; address = CLAMP; }
sampler Tex3Sampler { texture = Tex3; filter = LINEAR; address = CLAMP; }
sampler Tex4Sampler { texture = Tex4; filter = LINEAR; address = CLAMP; }
sampler ShadowSampler { texture = ShadowTex; filter = POINT; address = CLAMP; }
sampler EnvSampler { texture = EnvTex; filter = LINEAR; address = CLAMP; }
// The scene texture parameter of the engine; no pass of this file reads it.
sampler SceneSampler { texture = g_txScene; }

technique ShadowMapTexZ_Technique {
  pass P0 { vertex = LightVS; fragment = ShadowDepthPS; ALPHABLENDENABLE = FALSE; ALPHATESTENABLE = FALSE; CULLMODE = NONE; }
}
technique ShadowMapTechnique {
  pass P0 { vertex = ModelVS; fragment = ScenePS; }
}
technique ReflectionModokiTechnique {
  pass P0 { vertex = ModelVS; fragment = ReflectionModokiPS; }
}
technique DepthOfFieldTexTechnique {
  pass P0 { vertex = DepthVS; fragment = DepthOfFieldPS; ALPHABLENDENABLE = FALSE; }
}
technique BloomPolyTechnique {
  pass P0 { vertex = GlowVS; fragment = BloomPolyPS; ALPHABLENDENABLE = FALSE; }
}
// The two passes above through the scene's vertex program, which works out everything the lit
// scene reads: a test draws the frame with them to compare.
technique DepthOfFieldTexFullTechnique {
  pass P0 { vertex = ModelVS; fragment = DepthOfFieldPS; ALPHABLENDENABLE = FALSE; }
}
technique BloomPolyFullTechnique {
  pass P0 { vertex = ModelVS; fragment = BloomPolyPS; ALPHABLENDENABLE = FALSE; }
}
technique BloomTexTechnique {
  pass P0 { fragment = BloomTexPS; ZENABLE = FALSE; ALPHABLENDENABLE = FALSE; CULLMODE = NONE; }
}
technique BlendSoftTechnique {
  pass P0 { fragment = BlendSoftPS; ZENABLE = FALSE; ALPHABLENDENABLE = FALSE; CULLMODE = NONE; }
}
technique BlendGlowTechnique {
  pass P0 { fragment = BlendGlowPS; ZENABLE = FALSE; ALPHABLENDENABLE = FALSE; CULLMODE = NONE; }
}
technique BlendTechnique {
  pass P0 { fragment = BlendPS; ZENABLE = FALSE; ALPHABLENDENABLE = FALSE; CULLMODE = NONE; }
}
technique ReflectionBasicTechnique {
  pass P0 { vertex = ReflectionVS; fragment = ReflectionBasicPS; }
}
technique ReflectionTechnique {
  pass P0 { vertex = ReflectionVS; fragment = ReflectionPS; }
}
