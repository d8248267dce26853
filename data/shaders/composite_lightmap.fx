// Lights the battle scene: the scene (stage 0) times the light map (stage 1). The light
// map holds the ambient colour plus every light drawn into it, so a dark scenario stays
// readable where lights fall and full daylight leaves the scene unchanged.
// light_scale: the light map's resolution against the scene's (drawn lower, filtered up).
@param float light_scale 1.0
@technique main
@pass p0
@fragment
void main() {
  vec4 scene = texture(tex0, vUV0);
  // The scene's texel in the light map's, at its resolution.
  vec2 at = vUV0 * vec2(textureSize(tex0, 0)) * light_scale;
  vec3 light = texture(tex1, at / vec2(textureSize(tex1, 0))).rgb;
  fragColour = vec4(min(scene.rgb * light * 1.25, vec3(1.0)), 1.0);
}
@end
