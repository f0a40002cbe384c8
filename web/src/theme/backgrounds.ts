// Panel backgrounds drawn without image files: the brushed metal is an SVG noise tile.

const NOISE_SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" width="700" height="700">' +
  '<filter id="n"><feTurbulence type="fractalNoise" baseFrequency="0.009 0.96" numOctaves="4" seed="17"/>' +
  '<feColorMatrix type="saturate" values="0"/>' +
  '<feComponentTransfer><feFuncR type="linear" slope="0.72" intercept="0.11"/>' +
  '<feFuncG type="linear" slope="0.72" intercept="0.11"/><feFuncB type="linear" slope="0.72" intercept="0.11"/></feComponentTransfer>' +
  '</filter><rect width="700" height="700" filter="url(#n)"/></svg>';

export const BRUSHED_NOISE_TILE = `data:image/svg+xml;base64,${btoa(NOISE_SVG)}`;

// Declarations of a static class (see installStaticStyle): the main panel's brushed metal.
export const BRUSHED_METAL_CSS = `background-color: #0b0b0b;
background-image: radial-gradient(ellipse at top, rgba(255,255,255,0.14) 0%, rgba(255,255,255,0.045) 34%, rgba(255,255,255,0) 64%), linear-gradient(135deg, rgba(255,255,255,0) 40%, rgba(255,255,255,0.035) 50%, rgba(255,255,255,0) 60%), url("${BRUSHED_NOISE_TILE}");
background-size: auto, auto, 700px 700px;
background-blend-mode: normal, normal, soft-light;`;

// The effect panel's brushed aluminium: light enough at its foot that the dark ink of its
// captions, values and buttons reads at 4.5:1 everywhere on it.
export const EFFECT_PANEL_CSS = `background: linear-gradient(180deg, #b0b8bf, #9fa8b1, #8f99a3);
box-shadow: inset 0 1px 0 rgba(255,255,255,0.18), inset 0 -1px 2px rgba(0,0,0,0.35);
border: 1px solid rgba(0,0,0,0.5);`;
