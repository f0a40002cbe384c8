import type { CSSProperties, KeyboardEvent } from 'react';
import { useSortable } from '@dnd-kit/sortable';
import { effectBypassModuleId, effectTypeModuleId } from '../../modules/moduleIds';
import { ModuleControl } from '../../modules/moduleRegistry';
import { useParamSlice } from '../../params/paramStore';
import { slotBypassIndex, slotTypeIndex } from '../../params/paramTables';
import { effectTypeDef, effectTypeIndex } from '../../effects/effectTable';
import { lerpScale, useLayoutStore } from '../../theme/layoutStore';
import { COLORS } from '../../theme/theme';
import { installStaticStyle } from '../../controls/staticStyle';
import { isBypassed, toggleBypass } from './effectChainActions';
import { useText } from '../../texts/translate';

export const TILE_HEIGHT = 22;
export const TILE_SELECTED_BG = COLORS.darkFill;
const TILE_BG = 'rgba(0,0,0,0.18)';
// An "Off" slot's name reads as a placeholder by its face, not by fading below legibility.
const OFF_NAME_STYLE = { fontStyle: 'italic', fontWeight: 500 } as const;
const DOT_PX = 8;

// Five tiles of six boxes on the first screen: static classes keep them out of the component
// library's style processing at start and at each bypass or selection.
installStaticStyle(
  'effect-tile',
  `.kv-tile { position: relative; flex: 1; min-width: 0; height: ${TILE_HEIGHT}px; display: flex; align-items: stretch; border-radius: 4px; }
.kv-tile-bypass { flex-shrink: 0; padding: 0; border: none; background: transparent; display: flex; align-items: center; justify-content: center; cursor: pointer; }
.kv-tile-bypass:focus-visible, .kv-tile-chevron:focus-visible { outline: 2px solid ${COLORS.accent}; }
.kv-tile-dot { width: ${DOT_PX}px; height: ${DOT_PX}px; border-radius: 50%; box-sizing: border-box; border: 1.5px solid ${COLORS.ink}; }
.kv-tile-name { flex: 1; min-width: 0; display: flex; align-items: center; font-weight: 700; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; cursor: grab; touch-action: none; outline: none; }
.kv-tile-name:focus-visible { box-shadow: inset 0 0 0 2px ${COLORS.accent}; }
.kv-tile-name > span { overflow: hidden; text-overflow: ellipsis; }
.kv-tile-chevron { width: 16px; flex-shrink: 0; padding: 0; border: none; background: transparent; color: inherit; cursor: pointer; display: flex; align-items: center; justify-content: center; }`,
);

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
  const text = useText();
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
  // A bypassed slot fades as its hollow dot says, no further than its name stays legible.
  const opacity = isDragging ? 0.35 : bypassed ? (selected ? 0.9 : 0.8) : 1;
  const ink = dark ? COLORS.lightOnDark : COLORS.ink;
  // A button's keys: Enter and Space select the slot.
  const onNameKey = (e: KeyboardEvent) => {
    if (e.key !== 'Enter' && e.key !== ' ') return;
    e.preventDefault();
    onSelect();
  };

  return (
    <div
      ref={setNodeRef}
      className="kv-tile"
      data-effect-tile={slot}
      data-selected={selected ? '' : undefined}
      data-bypassed={bypassed ? '' : undefined}
      style={{ ...style, background: dark ? TILE_SELECTED_BG : TILE_BG, color: ink, opacity }}
    >
      <ModuleControl id={effectBypassModuleId(slot)} kind="effect-param">
        <button
          type="button"
          className="kv-tile-bypass"
          data-bypass-dot=""
          aria-label={text('nameSlotBypass', { n: slot + 1 })}
          aria-pressed={!bypassed}
          data-page-keys="Enter Space"
          onClick={() => {
            toggleBypass(slot);
            onSelect();
          }}
          style={{ width: bypassCellWidth(uiScale) }}
        >
          <span className="kv-tile-dot" data-dot="" style={{ background: bypassed ? 'transparent' : dark ? COLORS.lightOnDark : COLORS.ink }} />
        </button>
      </ModuleControl>
      <ModuleControl id={effectTypeModuleId(slot)} kind="effect-param">
        <div
          className="kv-tile-name"
          data-tile-name=""
          {...attributes}
          {...listeners}
          role="button"
          tabIndex={0}
          aria-roledescription={text('nameSlotRole')}
          aria-label={text('nameSlot', { n: slot + 1, type: type.name })}
          data-page-keys="Enter Space"
          onClick={onSelect}
          onKeyDown={onNameKey}
          style={{ fontSize: lerpScale(8.5, 10, Math.max(0, Math.min(1, uiScale))), color: ink, ...(type.id === 0 && OFF_NAME_STYLE) }}
        >
          <span>{type.name}</span>
        </div>
      </ModuleControl>
      <button
        type="button"
        className="kv-tile-chevron"
        data-chevron=""
        aria-label={text('nameSlotType', { n: slot + 1 })}
        aria-haspopup="menu"
        data-page-keys="Enter Space"
        onClick={(e) => onOpenMenu(e.currentTarget.parentElement as HTMLElement)}
      >
        <svg width="8" height="5" viewBox="0 0 8 5" aria-hidden>
          <path d="M0.5 0.5 L4 4 L7.5 0.5" fill="none" stroke="currentColor" strokeWidth="1.4" />
        </svg>
      </button>
    </div>
  );
}
