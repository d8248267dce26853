// The light-map composite laid over the scene where it lies, with no copy of the scene:
// the light map (stage 0, read at the screen's pixels at its scale, filtered up) blended
// as the target times the source twice over (DESTCOLOR, SRCCOLOR). Written at 0.625 of
// itself, the light leaves the scene as composite_lightmap.fx draws it from a copy,
// scene x light x 1.25 clamped to white; alpha 0.5 leaves the target's alpha as it was.
@technique main
@pass p0
@fragment
void main() {
  fragColour = vec4(texture(tex0, vUV0).rgb * 0.625, 0.5);
}
@end
