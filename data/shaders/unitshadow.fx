// Unit shadows. The colour is the vertices' own (black at the shadow's alpha) and the art
// gives only its coverage, so only the texel's alpha is read. Each quad carries in its
// depth the mip level its size and the shadow's blur pick: a quad samples that one level,
// and the rasteriser works out no level of detail pixel by pixel.
@technique main
@pass p0
@vertex
void main() {
  float w = aPosition.w > 0.0 ? 1.0 / aPosition.w : 1.0;
  vec2 ndc = (aPosition.xy + vec2(0.5)) / uTargetSize * 2.0 - vec2(1.0);
  if (uFlipY > 0.5) ndc.y = -ndc.y;
  if (uGuard > 0.5) ndc = (ndc - vec2(1.0)) * 0.25;
  gl_Position = vec4(ndc * w, 0.0, w);
  vColour = aColour;
  vUV0 = aUV0;
  vUV1 = vec2(aPosition.z, 0.0);
}
@fragment
void main() {
  float level = floor(vUV1.x + 0.5);
  fragColour = vec4(vColour.rgb, vColour.a * textureLod(tex0, vUV0, level).a);
}
@end
