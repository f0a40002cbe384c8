// Vite plug-in: React's DOM renderer makes a few errors when its module is evaluated, only to
// throw and recognise them later (the suspense and hydration markers). Each one captures a stack,
// and with a debugger or an automation session attached the browser then works out the source
// positions of every function on that stack, the page's whole module among them: hundreds of
// milliseconds of the page's start. The markers are made here without a stack; they stay Error
// objects with React's message, the same object each time.
export const REACT_DOM_CLIENT = /\/react-dom\/cjs\/react-dom-client\.production\.js$/;
export const SENTINEL_CODES = [460, 461, 474, 519, 542];

/** The module's text with each marker made stackless; throws when a marker is not found once. */
export function stacklessSentinels(code) {
  let text = code;
  for (const n of SENTINEL_CODES) {
    const made = ` = Error(formatProdErrorMessage(${n}))`;
    if (text.split(made).length !== 2) {
      throw new Error(`stackless-sentinels: React's marker error ${n} is not made once at its module's top; check the plug-in against this React version`);
    }
    text = text.replace(made, () => ` = Object.create(Error.prototype, { message: { value: formatProdErrorMessage(${n}), writable: !0, configurable: !0 } })`);
  }
  return text;
}

export function stacklessSentinelsPlugin() {
  return {
    name: 'kelvorin-stackless-sentinels',
    transform(code, id) {
      if (!REACT_DOM_CLIENT.test(id.split('?')[0].replace(/\\/g, '/'))) return null;
      return { code: stacklessSentinels(code), map: null };
    },
  };
}
