import { useRef } from 'react';

/**
 * True from the first render with `open` on, and from then on. A closed dialog or menu of the
 * library still runs its components and hooks at every start; it is built only once it is first
 * opened, and then kept, for its closing transition and the next opening.
 */
export function useOpenedOnce(open: boolean): boolean {
  const opened = useRef(false);
  if (open) opened.current = true;
  return opened.current;
}
