// The post effect of the shader path: the blended scene (on device stage 0) put on the back
// buffer by a screen quad, through one of seven looks. "op" holds the game's three post-effect
// values; each look reads them as noted and falls back to its own default when they are 0.

common %%
uniform float g_fTime;
uniform float op[3];
uniform sampler2D Scene;

float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
// Every tap stays within the centres of the scene's edge texels: stage 0 wraps by default, and
// past them a filtered tap would mix in the opposite edge.
vec4 SceneAt(vec2 uv) {
  vec2 edge = 0.5 / vec2(textureSize(Scene, 0));
  return texture(Scene, clamp(uv, edge, 1.0 - edge));
}
%%

fragment ScenePS %%
void main() { kz_FragColor = vec4(SceneAt(kz_TexCoord[0].xy).rgb, 1.0); }
%%

// Grey by luminance: red, green and blue equal.
fragment MonochromePS %%
void main() {
  float y = Luma(SceneAt(kz_TexCoord[0].xy).rgb);
  kz_FragColor = vec4(y, y, y, 1.0);
}
%%

// Old photograph: luminance toned brown, the shadows lifted a little.
fragment SepiaPS %%
void main() {
  float y = Luma(SceneAt(kz_TexCoord[0].xy).rgb);
  vec3 tone = vec3(1.0, 0.82, 0.58);
  vec3 c = mix(vec3(0.08, 0.05, 0.02), tone, y) * (0.25 + 0.85 * y);
  kz_FragColor = vec4(clamp(c, 0.0, 1.0), 1.0);
}
%%

fragment ReversePS %%
void main() { kz_FragColor = vec4(vec3(1.0) - SceneAt(kz_TexCoord[0].xy).rgb, 1.0); }
%%

// Cel look: colours in four bands, outlines where the luminance changes sharply.
fragment ShadePS %%
void main() {
  vec2 uv = kz_TexCoord[0].xy;
  vec2 t = 1.0 / vec2(textureSize(Scene, 0));
  vec3 c = SceneAt(uv).rgb;
  float gx = Luma(SceneAt(uv + vec2(t.x, 0.0)).rgb) - Luma(SceneAt(uv - vec2(t.x, 0.0)).rgb);
  float gy = Luma(SceneAt(uv + vec2(0.0, t.y)).rgb) - Luma(SceneAt(uv - vec2(0.0, t.y)).rgb);
  float edge = clamp(length(vec2(gx, gy)) * 3.0, 0.0, 1.0);
  float y = Luma(c);
  float band = (floor(y * 4.0) + 0.5) / 4.0;
  vec3 flat_ = y > 0.001 ? c * (band / y) : c;
  kz_FragColor = vec4(clamp(flat_, 0.0, 1.0) * (1.0 - 0.85 * edge), 1.0);
}
%%

// Square blocks of one colour each; op[0] gives the blocks across the screen (default 80).
fragment MosaicPS %%
void main() {
  float blocks = op[0] >= 2.0 ? op[0] : 80.0;
  vec2 cells = vec2(blocks, blocks * 9.0 / 16.0);
  vec2 uv = (floor(kz_TexCoord[0].xy * cells) + 0.5) / cells;
  kz_FragColor = vec4(SceneAt(uv).rgb, 1.0);
}
%%

// Heat haze: rows swing sideways with time; op[0] scales the swing (default 1).
fragment YuraYuraPS %%
void main() {
  vec2 uv = kz_TexCoord[0].xy;
  float amount = op[0] > 0.0 ? op[0] : 1.0;
  float wave = sin(uv.y * 36.0 + g_fTime * 120.0) * 0.006 + sin(uv.y * 11.0 - g_fTime * 70.0) * 0.003;
  kz_FragColor = vec4(SceneAt(vec2(uv.x + wave * amount, uv.y)).rgb, 1.0);
}
%%

sampler Scene { stage = 0; }

technique RenderSceneTechnique { pass P0 { fragment = ScenePS; ZENABLE = FALSE; ALPHABLENDENABLE = FALSE; CULLMODE = NONE; } }
technique RenderMonochromeTechnique { pass P0 { fragment = MonochromePS; ZENABLE = FALSE; ALPHABLENDENABLE = FALSE; CULLMODE = NONE; } }
technique RenderSepiaTechnique { pass P0 { fragment = SepiaPS; ZENABLE = FALSE; ALPHABLENDENABLE = FALSE; CULLMODE = NONE; } }
technique RenderReverseTechnique { pass P0 { fragment = ReversePS; ZENABLE = FALSE; ALPHABLENDENABLE = FALSE; CULLMODE = NONE; } }
technique RenderShadeTechnique { pass P0 { fragment = ShadePS; ZENABLE = FALSE; ALPHABLENDENABLE = FALSE; CULLMODE = NONE; } }
technique RenderMosaicTechnique { pass P0 { fragment = MosaicPS; ZENABLE = FALSE; ALPHABLENDENABLE = FALSE; CULLMODE = NONE; } }
technique RenderYuraYuraTechnique { pass P0 { fragment = YuraYuraPS; ZENABLE = FALSE; ALPHABLENDENABLE = FALSE; CULLMODE = NONE; } }
