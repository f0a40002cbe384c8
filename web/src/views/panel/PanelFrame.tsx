import { useEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import Box from '@mui/material/Box';
import { ModuleControl } from '../../modules/moduleRegistry';
import { COLORS } from '../../theme/theme';
import { installStaticStyle } from '../../controls/staticStyle';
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
  style?: CSSProperties;
  bodyStyle?: CSSProperties;
}

// Five panels of four boxes on the first screen: static classes keep them out of the component
// library's style processing.
installStaticStyle(
  'panel-frame',
  `.kv-panel { display: flex; flex-direction: column; min-width: 0; min-height: 0; border: 1px solid rgba(255,255,255,0.08); border-radius: 3px; background: rgba(216,220,222,0.88); color: ${COLORS.ink}; }
.kv-panel-striped { border-color: rgba(255,255,255,0.1); }
.kv-panel-join-top { border-top: none; }
.kv-panel-join-left { border-left: none; }
.kv-panel[aria-disabled="true"] { opacity: 0.45; pointer-events: none; }
.kv-panel-strip { position: relative; flex: 0 0 ${STRIP_HEIGHT}px; display: flex; align-items: center; justify-content: center; font-size: 9.5px; font-weight: 700; text-transform: uppercase; letter-spacing: 0.4px; white-space: nowrap; }
.kv-panel-icons { position: absolute; right: 2px; top: 0; height: 100%; display: flex; align-items: center; }
.kv-panel-body { flex: 1; min-height: 0; display: flex; padding: 3px 5px; }
.kv-panel-dense > .kv-panel-body { padding: 2px 3px; }`,
);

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
export function PanelFrame({ title, moduleId, strip, copyPaste, joinLeft, joinTop, dense, disabled, children, style, bodyStyle }: PanelFrameProps) {
  const { revealed, onEnter, onLeave } = useRestReveal();
  const classes = ['kv-panel', strip && 'kv-panel-striped', joinTop && 'kv-panel-join-top', joinLeft && 'kv-panel-join-left', dense && 'kv-panel-dense'];
  return (
    <ModuleControl id={moduleId} kind="section">
      <div data-panel={moduleId ?? ''} aria-disabled={disabled || undefined} className={classes.filter(Boolean).join(' ')} style={style}>
        {strip ? (
          <div data-panel-strip="" className="kv-panel-strip" onPointerEnter={onEnter} onPointerLeave={onLeave} style={{ background: strip.color, color: strip.ink }}>
            <span data-panel-title="">{title}</span>
            {copyPaste && (
              <div className="kv-panel-icons">
                <CopyPasteButtons {...copyPaste} color={strip.ink} restOpacity={0.6} statusMs={900} hidden={!revealed} />
              </div>
            )}
          </div>
        ) : (
          <Box data-panel-title="" sx={{ color: 'primary.main', fontSize: 9.5, fontWeight: 700, px: dense ? 0.5 : 0.75, pt: 0.25 }}>
            {title}
          </Box>
        )}
        <div data-panel-body="" className="kv-panel-body" style={bodyStyle}>
          {children}
        </div>
      </div>
    </ModuleControl>
  );
}
