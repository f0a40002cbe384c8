const installed = new Set<string>();

/**
 * Adds a fixed style sheet to the page once. Controls that change at run time draw with these
 * static classes and inline geometry, so a new value costs no style processing of the
 * component library.
 */
export function installStaticStyle(name: string, css: string): void {
  if (installed.has(name) || typeof document === 'undefined') return;
  installed.add(name);
  const style = document.createElement('style');
  style.dataset.static = name;
  style.textContent = css;
  document.head.appendChild(style);
}
