// Health discs, each one quad: vUV0 runs across the disc with its rim at length 1. A pixel
// takes the colour of the arc its turn (clockwise from the top) falls in, against the ends
// of the first three arcs passed with the disc's corners (texture pair 1, and z times 4).
// The turn is a "diamond" turn in [0, 4), growing with the angle as the game works out
// the ends alike: no trigonometry per pixel. Outside the circle (at the pixel's centre,
// as a triangle's edge is drawn) nothing is drawn.
@param float c0r 1
@param float c0g 1
@param float c0b 1
@param float c0a 1
@param float c1r 1
@param float c1g 1
@param float c1b 1
@param float c1a 1
@param float c2r 1
@param float c2g 1
@param float c2b 1
@param float c2a 1
@param float c3r 1
@param float c3g 1
@param float c3b 1
@param float c3a 1
@technique main
@pass p0
@vertex
flat out vec3 vEnds;
void main() {
  vec2 ndc = (aPosition.xy + vec2(0.5)) / uTargetSize * 2.0 - vec2(1.0);
  if (uFlipY > 0.5) ndc.y = -ndc.y;
  if (uGuard > 0.5) ndc = (ndc - vec2(1.0)) * 0.25;
  gl_Position = vec4(ndc, 0.0, 1.0);
  vColour = aColour;
  vUV0 = aUV0;
  vUV1 = aUV1;
  vEnds = vec3(aUV1, aPosition.z * 4.0);
}
@fragment
flat in vec3 vEnds;
void main() {
  vec2 p = vUV0;
  if (dot(p, p) > 1.0) discard;
  float s = p.x / max(abs(p.x) + abs(p.y), 1e-20);
  float q = p.y < 0.0 ? (s >= 0.0 ? s : 4.0 + s) : 2.0 - s;
  vec4 c = q < vEnds.x ? vec4(c0r, c0g, c0b, c0a)
         : q < vEnds.y ? vec4(c1r, c1g, c1b, c1a)
         : q < vEnds.z ? vec4(c2r, c2g, c2b, c2a)
                       : vec4(c3r, c3g, c3b, c3a);
  fragColour = c * vColour;
}
@end
