import Box from '@mui/material/Box';
import { createContext, useContext, useRef, type ReactNode, type RefObject } from 'react';

/** The coordinate frame that overlays drawn over the controls (MIDI learn) measure against. */
const OverlayContainerContext = createContext<RefObject<HTMLDivElement | null> | null>(null);

export function OverlayContainerProvider({ children }: { children: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  return (
    <OverlayContainerContext.Provider value={ref}>
      <Box ref={ref} data-overlay-container="" sx={{ position: 'relative', flex: 1, display: 'flex' }}>
        {children}
      </Box>
    </OverlayContainerContext.Provider>
  );
}

export function useOverlayContainer(): RefObject<HTMLDivElement | null> {
  const ref = useContext(OverlayContainerContext);
  if (!ref) throw new Error('useOverlayContainer must be used inside <OverlayContainerProvider>');
  return ref;
}
