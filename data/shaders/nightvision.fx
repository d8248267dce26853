// Night vision: the scene as green phosphor, brightened where the light map is lit, with
// a slow scan band whose strength the battle screen pulses through scan_intensity.
@param float scan_intensity 0.05
// light_scale: the light map's resolution against the scene's (drawn lower, filtered up).
@param float light_scale 1.0
// The static over the scene, laid on it in this pass rather than drawn on it before:
// noise_map read without filtering where the static's screen quad puts it (noise_u,
// noise_v at the scene's first texel, a texel of the static 1/256 across, wrapping),
// blended over the scene at its alpha times noise_alpha. noise_alpha 0: no static.
@param float noise_alpha 0.0
@param float noise_u 0.0
@param float noise_v 0.0
@param texture noise_map
@technique main
@pass p0
@fragment
void main() {
  vec3 scene = texture(tex0, vUV0).rgb;
  vec2 pixel = floor(vUV0 * vec2(textureSize(tex0, 0)));
  if (noise_alpha > 0.0) {
    vec2 noiseSize = vec2(textureSize(noise_map, 0));
    vec2 at = fract(vec2(noise_u, noise_v) + pixel / 256.0) * noiseSize;
    vec4 noise = texelFetch(noise_map, ivec2(min(floor(at), noiseSize - 1.0)), 0);
    float a = noise.a * noise_alpha;
    scene = noise.rgb * a + scene * (1.0 - a);
  }
  // The scene's texel in the light map's, at its resolution.
  vec2 at = vUV0 * vec2(textureSize(tex0, 0)) * light_scale;
  vec3 light = texture(tex1, at / vec2(textureSize(tex1, 0))).rgb;
  float lum = dot(scene, vec3(0.30, 0.59, 0.11));
  lum = clamp(lum * 1.35 - 0.05 + dot(light, vec3(0.33)) * 0.3, 0.0, 1.0);
  // Scan lines by the scene's own rows, dark on the even ones counted from the top,
  // whichever target the pass writes.
  float line = mod(pixel.y, 2.0) < 0.5 ? 0.7 : 1.0;
  float band = scan_intensity * (0.5 + 0.5 * sin(vUV0.y * 40.0));
  vec3 green = vec3(0.25, 1.0, 0.35) * lum * line + vec3(0.05, 0.2, 0.08) * band;
  fragColour = vec4(min(green, vec3(1.0)), 1.0);
}
@end
