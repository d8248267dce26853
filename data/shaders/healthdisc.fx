// Health discs, each a small polygon cut down its middle: vPos runs across the disc, its
// rim at length 1. A pixel takes the colour of the first of three arcs it lies before,
// else the fourth; whether it lies before an arc's end is a value above 0 that grows
// linearly across each half disc, so the game gives it at the corners (texture pair 1 and
// z) and the pixel needs only compare it. Outside the circle (at the pixel's centre, as a
// triangle's edge is drawn) nothing is drawn.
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
noperspective out vec2 vPos;
noperspective out vec3 vAhead;
void main() {
  vec2 ndc = (aPosition.xy + vec2(0.5)) / uTargetSize * 2.0 - vec2(1.0);
  if (uFlipY > 0.5) ndc.y = -ndc.y;
  if (uGuard > 0.5) ndc = (ndc - vec2(1.0)) * 0.25;
  gl_Position = vec4(ndc, 0.0, 1.0);
  vColour = aColour;
  vUV0 = aUV0;
  vUV1 = aUV1;
  vPos = aUV0;
  vAhead = vec3(aUV1, aPosition.z);
}
@fragment
noperspective in vec2 vPos;
noperspective in vec3 vAhead;
void main() {
  if (dot(vPos, vPos) > 1.0) discard;
  fragColour = vAhead.x > 0.0 ? vec4(c0r, c0g, c0b, c0a)
             : vAhead.y > 0.0 ? vec4(c1r, c1g, c1b, c1a)
             : vAhead.z > 0.0 ? vec4(c2r, c2g, c2b, c2a)
                              : vec4(c3r, c3g, c3b, c3a);
}
@end
