const installed = new Set<string>();
let pending: string[] | null = null;

/**
 * Adds a fixed style sheet to the page once. Controls that change at run time draw with these
 * static classes and inline geometry, so a new value costs no style processing of the
 * component library.
 *
 * The modules install theirs while the page's script is evaluated; they are gathered into one
 * style element, added once that evaluation is done: each element added on its own cost the
 * browser a round of style sheet bookkeeping, twenty times at every start.
 */
export function installStaticStyle(name: string, css: string): void {
  if (installed.has(name) || typeof document === 'undefined') return;
  installed.add(name);
  if (pending) {
    pending.push(css);
    return;
  }
  pending = [css];
  queueMicrotask(() => {
    const style = document.createElement('style');
    style.textContent = pending!.join('\n');
    pending = null;
    document.head.appendChild(style);
  });
}
