// The light-map composite and the distortion in one pass: the scene (stage 0) is read
// where the distortion target bends it, times the light map (stage 1) at the same texel,
// so a lit battle with heat haze or shock waves costs one full-screen pass, not two.
// distortion_map: the distortion target, offsets around mid-grey in red and green,
// weighted by alpha, filling its top-left part at distortion_scale (filtered up).
// light_scale: the light map's resolution against the scene's (drawn lower, filtered up).
@param float light_scale 1.0
@param float distortion_scale 1.0
@param texture distortion_map
@technique main
@pass p0
@fragment
void main() {
  vec2 size = vec2(textureSize(tex0, 0));
  // The scene pixel's centre in the offsets' texels, never past their first row or column
  // (the target's far side is not the picture's).
  vec2 at = max(vUV0 * size * distortion_scale, vec2(0.5));
  vec4 d = texture(distortion_map, at / vec2(textureSize(distortion_map, 0)));
  // The texel the bent look lands on, at its centre: the light is read where that texel's
  // own composite would read it.
  vec2 uv = (floor((vUV0 + (d.rg - vec2(0.5)) * 0.04 * d.a) * size) + vec2(0.5)) / size;
  vec4 scene = texture(tex0, uv);
  vec3 light = texture(tex1, uv * size * light_scale / vec2(textureSize(tex1, 0))).rgb;
  fragColour = vec4(min(scene.rgb * light * 1.25, vec3(1.0)), 1.0);
}
@end
