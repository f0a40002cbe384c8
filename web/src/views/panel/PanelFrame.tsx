import { useEffect, useRef, useState, type ReactNode } from 'react';
import Box, { type BoxProps } from '@mui/material/Box';
import { ModuleControl } from '../../modules/moduleRegistry';
import { COLORS } from '../../theme/theme';
import { CopyPasteButtons, type CopyPasteProps } from './CopyPasteButtons';

/** Time the pointer must rest on the title strip before the copy and paste icons show. */
export const REVEAL_DELAY_MS = 350;
export const STRIP_HEIGHT = 16;

export interface PanelFrameProps {
  title: ReactNode;
  /** Module identifier, registered as a section. */
  moduleId?: string;
  /** The title strip's colour and the ink drawn on it; without one the title sits top left. */
  strip?: { color: string; ink: string };
  /** Module copy and paste, shown on the strip. */
  copyPaste?: Omit<CopyPasteProps, 'color' | 'restOpacity' | 'statusMs' | 'hidden'>;
  joinLeft?: boolean;
  joinTop?: boolean;
  dense?: boolean;
  disabled?: boolean;
  children: ReactNode;
  sx?: BoxProps['sx'];
  bodySx?: BoxProps['sx'];
}

/** True once the pointer has rested on an element for the reveal delay, false when it leaves. */
export function useRestReveal() {
  const [revealed, setRevealed] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  return {
    revealed,
    onEnter() {
      clearTimeout(timer.current);
      timer.current = setTimeout(() => setRevealed(true), REVEAL_DELAY_MS);
    },
    onLeave() {
      clearTimeout(timer.current);
      setRevealed(false);
    },
  };
}

/** The framed box of a panel of the voice column or an operator strip. */
export function PanelFrame({ title, moduleId, strip, copyPaste, joinLeft, joinTop, dense, disabled, children, sx, bodySx }: PanelFrameProps) {
  const { revealed, onEnter, onLeave } = useRestReveal();
  const line = `1px solid rgba(255,255,255,${strip ? 0.1 : 0.08})`;
  return (
    <ModuleControl id={moduleId} kind="section">
      <Box
        data-panel={moduleId ?? ''}
        aria-disabled={disabled || undefined}
        sx={{
          display: 'flex',
          flexDirection: 'column',
          minWidth: 0,
          minHeight: 0,
          borderTop: joinTop ? 'none' : line,
          borderLeft: joinLeft ? 'none' : line,
          borderRight: line,
          borderBottom: line,
          borderRadius: '3px',
          background: 'rgba(216,220,222,0.88)',
          color: COLORS.ink,
          opacity: disabled ? 0.45 : 1,
          pointerEvents: disabled ? 'none' : undefined,
          ...sx,
        }}
      >
        {strip ? (
          <Box
            data-panel-strip=""
            onPointerEnter={onEnter}
            onPointerLeave={onLeave}
            sx={{
              position: 'relative',
              flex: `0 0 ${STRIP_HEIGHT}px`,
              background: strip.color,
              color: strip.ink,
              display: 'flex',
              alignItems: 'center',
              justifyContent: 'center',
              fontSize: 9.5,
              fontWeight: 700,
              textTransform: 'uppercase',
              letterSpacing: 0.4,
              whiteSpace: 'nowrap',
            }}
          >
            <span data-panel-title="">{title}</span>
            {copyPaste && (
              <Box sx={{ position: 'absolute', right: 2, top: 0, height: '100%', display: 'flex', alignItems: 'center' }}>
                <CopyPasteButtons {...copyPaste} color={strip.ink} restOpacity={0.6} statusMs={900} hidden={!revealed} />
              </Box>
            )}
          </Box>
        ) : (
          <Box data-panel-title="" sx={{ color: 'primary.main', fontSize: 9.5, fontWeight: 700, px: dense ? 0.5 : 0.75, pt: 0.25 }}>
            {title}
          </Box>
        )}
        <Box data-panel-body="" sx={{ flex: 1, minHeight: 0, display: 'flex', p: dense ? '2px 3px' : '3px 5px', ...bodySx }}>
          {children}
        </Box>
      </Box>
    </ModuleControl>
  );
}
