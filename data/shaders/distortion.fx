// Heat haze and shock waves: the distortion target (stage 1) holds offsets around mid-grey
// in red and green, weighted by alpha; the scene is sampled that far away.
// offset_scale: the distortion target's resolution as a fraction of the scene's (it fills
// the top-left part of its target at that scale and is filtered up).
@param float offset_scale 1.0
@technique main
@pass p0
@fragment
void main() {
  // The scene pixel's centre in the offsets' texels, never past their first row or column
  // (the target's far side is not the picture's).
  vec2 at = max(vUV0 * vec2(textureSize(tex0, 0)) * offset_scale, vec2(0.5));
  vec4 d = texture(tex1, at / vec2(textureSize(tex1, 0)));
  vec2 offset = (d.rg - vec2(0.5)) * 0.04 * d.a;
  fragColour = vec4(texture(tex0, vUV0 + offset).rgb, 1.0);
}
@end
