import { installStaticStyle } from '../controls/staticStyle';

// The panels whose controls follow the host's pushes (the voice column's panels, the operator
// strips, the effect panel) are each drawn in a layer of their own. With the whole page in one
// layer, every pushed value made the browser convert all of the page's painted content for the
// compositor again, at every frame; now only the layers of the panels that changed are converted.
// An opacity hint rather than a transform one: such a layer keeps its content on the page's own
// pixel grid, so nothing moves by a fraction of a pixel.
installStaticStyle('panel-layers', '[data-panel], .kv-strip, [data-effect-panel] { will-change: opacity; }');
