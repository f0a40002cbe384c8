import type { CSSProperties, KeyboardEvent } from 'react';
import Box from '@mui/material/Box';
import { useSortable } from '@dnd-kit/sortable';
import { effectBypassModuleId, effectTypeModuleId } from '../../modules/moduleIds';
import { ModuleControl } from '../../modules/moduleRegistry';
import { useParamSlice } from '../../params/paramStore';
import { slotBypassIndex, slotTypeIndex } from '../../params/paramTables';
import { effectTypeDef, effectTypeIndex } from '../../effects/effectTable';
import { lerpScale, useLayoutStore } from '../../theme/layoutStore';
import { COLORS } from '../../theme/theme';
import { isBypassed, toggleBypass } from './effectChainActions';

export const TILE_HEIGHT = 22;
export const TILE_SELECTED_BG = COLORS.darkFill;
const TILE_BG = 'rgba(0,0,0,0.18)';
const OFF_NAME = 'rgba(26,36,43,0.55)';
const DOT_PX = 8;

/** The bypass cell grows from 12 px with the layout (never narrower, so the dot fits). */
export const bypassCellWidth = (uiScale: number) => Math.max(12, lerpScale(12, 18, uiScale));

interface Props {
  slot: number;
  selected: boolean;
  /** Tile movements animate; off while a move is written. */
  animate: boolean;
  onSelect(): void;
  onOpenMenu(tile: HTMLElement): void;
}

/** One slot of the chain: bypass dot, effect name (the drag handle) and the type menu's chevron. */
export function EffectSlotTile({ slot, selected, animate, onSelect, onOpenMenu }: Props) {
  const uiScale = useLayoutStore((s) => s.uiScale);
  const typeValue = useParamSlice(slotTypeIndex(slot), (s) => s.values[slotTypeIndex(slot)]) ?? 0;
  const bypassed = isBypassed(useParamSlice(slotBypassIndex(slot), (s) => s.values[slotBypassIndex(slot)]));
  const type = effectTypeDef(effectTypeIndex(typeValue));
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({
    id: slot,
    transition: animate ? { duration: 150, easing: 'ease' } : null,
  });
  const dark = selected && !isDragging;
  const style: CSSProperties = {
    transform: transform ? `translate3d(${Math.round(transform.x)}px, 0, 0)` : undefined,
    transition: animate ? transition : undefined,
    zIndex: isDragging ? 2 : undefined,
  };
  const opacity = isDragging ? 0.35 : bypassed ? (selected ? 0.7 : 0.5) : 1;
  const ink = dark ? COLORS.lightOnDark : COLORS.ink;
  const onNameKey = (e: KeyboardEvent) => {
    if (e.key !== 'Enter') return;
    e.preventDefault();
    onSelect();
  };

  return (
    <Box
      ref={setNodeRef}
      data-effect-tile={slot}
      data-selected={selected ? '' : undefined}
      data-bypassed={bypassed ? '' : undefined}
      style={style}
      sx={{
        position: 'relative',
        flex: 1,
        minWidth: 0,
        height: TILE_HEIGHT,
        display: 'flex',
        alignItems: 'stretch',
        borderRadius: '4px',
        background: dark ? TILE_SELECTED_BG : TILE_BG,
        color: ink,
        opacity,
      }}
    >
      <ModuleControl id={effectBypassModuleId(slot)} kind="effect-param">
        <Box
          component="button"
          type="button"
          data-bypass-dot=""
          aria-label={`Slot ${slot + 1} bypass`}
          aria-pressed={!bypassed}
          data-page-keys="Enter Space"
          onClick={() => {
            toggleBypass(slot);
            onSelect();
          }}
          sx={{
            width: bypassCellWidth(uiScale),
            flexShrink: 0,
            p: 0,
            border: 'none',
            background: 'transparent',
            display: 'flex',
            alignItems: 'center',
            justifyContent: 'center',
            cursor: 'pointer',
            '&:focus-visible': { outline: `2px solid ${COLORS.accent}` },
          }}
        >
          <Box
            component="span"
            data-dot=""
            sx={{
              width: DOT_PX,
              height: DOT_PX,
              borderRadius: '50%',
              boxSizing: 'border-box',
              border: `1.5px solid ${COLORS.ink}`,
              background: bypassed ? 'transparent' : dark ? COLORS.lightOnDark : COLORS.ink,
            }}
          />
        </Box>
      </ModuleControl>
      <ModuleControl id={effectTypeModuleId(slot)} kind="effect-param">
        <Box
          data-tile-name=""
          {...attributes}
          {...listeners}
          role="button"
          tabIndex={0}
          aria-roledescription="effect slot"
          aria-label={`Slot ${slot + 1}: ${type.name}`}
          data-page-keys="Enter"
          onClick={onSelect}
          onKeyDown={onNameKey}
          sx={{
            flex: 1,
            minWidth: 0,
            display: 'flex',
            alignItems: 'center',
            fontWeight: 700,
            fontSize: lerpScale(8.5, 10, Math.max(0, Math.min(1, uiScale))),
            whiteSpace: 'nowrap',
            overflow: 'hidden',
            textOverflow: 'ellipsis',
            cursor: 'grab',
            touchAction: 'none',
            color: type.id === 0 && !dark ? OFF_NAME : ink,
            outline: 'none',
            '&:focus-visible': { boxShadow: `inset 0 0 0 2px ${COLORS.accent}` },
          }}
        >
          <Box component="span" sx={{ overflow: 'hidden', textOverflow: 'ellipsis' }}>
            {type.name}
          </Box>
        </Box>
      </ModuleControl>
      <Box
        component="button"
        type="button"
        data-chevron=""
        aria-label={`Slot ${slot + 1} effect type`}
        aria-haspopup="menu"
        data-page-keys="Enter Space"
        onClick={(e) => onOpenMenu(e.currentTarget.parentElement as HTMLElement)}
        sx={{
          width: 16,
          flexShrink: 0,
          p: 0,
          border: 'none',
          background: 'transparent',
          color: 'inherit',
          cursor: 'pointer',
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
          '&:focus-visible': { outline: `2px solid ${COLORS.accent}` },
        }}
      >
        <svg width="8" height="5" viewBox="0 0 8 5" aria-hidden>
          <path d="M0.5 0.5 L4 4 L7.5 0.5" fill="none" stroke="currentColor" strokeWidth="1.4" />
        </svg>
      </Box>
    </Box>
  );
}
