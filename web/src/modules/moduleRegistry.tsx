import { useEffect, useRef, type ReactNode } from 'react';
import { create } from 'zustand';

export type ModuleKind = 'param' | 'effect-param' | 'section';

export interface ModuleEntry {
  element: HTMLElement;
  kind: ModuleKind;
}

interface RegistryState {
  _entries: Map<string, ModuleEntry>;
  _revision: number;
  register(id: string, element: HTMLElement, kind: ModuleKind): void;
  unregister(id: string): void;
}

/** Mounted controls by module identifier; the revision lets overlays redraw over them. */
export const useModuleRegistryStore = create<RegistryState>()((set, get) => ({
  _entries: new Map(),
  _revision: 0,
  register(id, element, kind) {
    const old = get()._entries.get(id);
    if (old && old.element === element && old.kind === kind) return;
    const entries = new Map(get()._entries);
    entries.set(id, { element, kind });
    set({ _entries: entries, _revision: get()._revision + 1 });
  },
  unregister(id) {
    if (!get()._entries.has(id)) return;
    const entries = new Map(get()._entries);
    entries.delete(id);
    set({ _entries: entries, _revision: get()._revision + 1 });
  },
}));

/** Marks its children as the control of a module identifier without changing the layout. */
export function ModuleControl({ id, kind = 'param', children }: { id?: string; kind?: ModuleKind; children: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!id || !ref.current) return;
    const { register, unregister } = useModuleRegistryStore.getState();
    register(id, ref.current, kind);
    return () => unregister(id);
  }, [id, kind]);
  if (!id) return <>{children}</>;
  return (
    <div ref={ref} data-module-id={id} style={{ display: 'contents' }}>
      {children}
    </div>
  );
}
