import { Fragment, useRef, useState } from 'react';
import { DndContext, PointerSensor, useSensor, useSensors, type DragEndEvent, type Modifier } from '@dnd-kit/core';
import { horizontalListSortingStrategy, SortableContext } from '@dnd-kit/sortable';
import { PatchVolumeKnob } from '../../controls/PatchVolumeKnob';
import { followSelection, effectTypeIndex } from '../../effects/effectTable';
import { useParamStore } from '../../params/paramStore';
import { EFFECT_SLOTS, slotTypeIndex } from '../../params/paramTables';
import { COLORS } from '../../theme/theme';
import { installStaticStyle } from '../../controls/staticStyle';
import { useOpenedOnce } from '../../controls/useOpenedOnce';
import { ChainCopyPaste, EffectLockButton } from './EffectChainControls';
import { chooseType, moveSlot } from './effectChainActions';
import { EffectSlotPanel } from './EffectSlotPanel';
import { EffectSlotTile, TILE_HEIGHT } from './EffectSlotTile';
import { EffectTypeMenu } from './EffectTypeMenu';
import { useMidiLearnStore } from '../../stores/midiLearnStore';
import { MidiLearnBar, MidiLearnEntry } from '../learn/MidiLearnBar';

export const CAPTION_COLUMN_PX = 18;
// The chain's frame is drawn again at each selection and drag: static classes keep it out of the
// component library's style processing.
installStaticStyle(
  'effect-chain',
  `.kv-chain { flex: 1; min-width: 0; display: grid; grid-template-columns: ${CAPTION_COLUMN_PX}px minmax(0, 8fr) minmax(0, 1fr); color: ${COLORS.ink}; }
.kv-chain-caption { display: flex; align-items: center; justify-content: center; }
.kv-chain-caption > span { font-size: 9px; font-weight: 700; letter-spacing: 0.08em; white-space: nowrap; writing-mode: vertical-rl; transform: rotate(180deg); }
.kv-chain-main { min-width: 0; display: flex; flex-direction: column; padding-left: 6px; padding-right: 6px; }
.kv-chain-tiles { display: flex; align-items: center; height: ${TILE_HEIGHT}px; gap: 2px; }
.kv-chain-arrow { font-size: 10px; opacity: 0.85; flex-shrink: 0; }
.kv-chain-right { min-width: 0; display: flex; flex-direction: column; align-items: center; border-left: 1px dashed rgba(26,36,43,0.45); padding-left: 3px; }
.kv-chain-head { height: ${TILE_HEIGHT}px; display: flex; align-items: center; }
.kv-chain-learn-caption { font-size: 9px; font-weight: 700; white-space: nowrap; }
.kv-chain-fill { flex: 1; display: flex; align-items: center; }`,
);

const SLOTS = Array.from({ length: EFFECT_SLOTS }, (_, s) => s);
/** A drag starts after this much travel; less is a click. */
export const DRAG_ACTIVATION_PX = 5;

/** Tiles move only sideways and stay inside their row. */
export const horizontalInRow: Modifier = ({ transform, draggingNodeRect, containerNodeRect }) => {
  let x = transform.x;
  if (draggingNodeRect && containerNodeRect) {
    x = Math.max(containerNodeRect.left - draggingNodeRect.left, Math.min(containerNodeRect.right - draggingNodeRect.right, x));
  }
  return { ...transform, x, y: 0 };
};
const MODIFIERS = [horizontalInRow];

/** Calls `fn` after two animation frames: the writes of a move have been drawn by then. */
const afterTwoFrames = (fn: () => void) => requestAnimationFrame(() => requestAnimationFrame(fn));

/** The bottom row's effect chain: caption, tiles, the selected slot's knobs, lock and patch volume. */
export function EffectChainView() {
  const learning = useMidiLearnStore((s) => s.active);
  const [selected, setSelected] = useState(0);
  const [animate, setAnimate] = useState(true);
  const [menu, setMenu] = useState<{ slot: number; tile: HTMLElement } | null>(null);
  const menuOpened = useOpenedOnce(!!menu);
  const selectedRef = useRef(selected);
  selectedRef.current = selected;
  const menuType = useParamStore((s) => (menu ? effectTypeIndex(s.values[slotTypeIndex(menu.slot)] ?? 0) : -1));
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: DRAG_ACTIVATION_PX } }));

  const onDragEnd = ({ active, over }: DragEndEvent) => {
    const from = Number(active.id);
    const to = over ? Number(over.id) : from;
    if (from === to) return;
    setAnimate(false);
    moveSlot(from, to);
    setSelected(followSelection(selectedRef.current, from, to));
    afterTwoFrames(() => setAnimate(true));
  };

  return (
    <div data-effect-chain="" className="kv-chain">
      {/* The column stands across and only its text runs down: WebKit centred a column of
          vertical text in the grid's row by the row's height before the editor's first full
          layout, and did not centre it again after. */}
      <div data-effect-caption="" className="kv-chain-caption">
        <span>EFFECT CHAIN</span>
      </div>
      <div data-effect-main="" className="kv-chain-main">
        <DndContext sensors={sensors} modifiers={MODIFIERS} onDragStart={() => setAnimate(true)} onDragEnd={onDragEnd}>
          <SortableContext items={SLOTS} strategy={horizontalListSortingStrategy}>
            <div data-effect-tiles="" className="kv-chain-tiles">
              {SLOTS.map((slot) => (
                <Fragment key={slot}>
                  {slot > 0 && (
                    <div aria-hidden className="kv-chain-arrow">
                      →
                    </div>
                  )}
                  <EffectSlotTile
                    slot={slot}
                    selected={slot === selected}
                    animate={animate}
                    onSelect={() => setSelected(slot)}
                    onOpenMenu={(tile) => setMenu({ slot, tile })}
                  />
                </Fragment>
              ))}
            </div>
          </SortableContext>
        </DndContext>
        <EffectSlotPanel slot={selected} />
        <ChainCopyPaste />
      </div>
      <div data-effect-right="" className="kv-chain-right">
        <div className="kv-chain-head">
          {learning ? (
            <div data-learn-caption="" className="kv-chain-learn-caption">
              MIDI CC Learn
            </div>
          ) : (
            <EffectLockButton />
          )}
        </div>
        {learning ? (
          <div className="kv-chain-fill" style={{ width: '100%' }}>
            <MidiLearnBar />
          </div>
        ) : (
          <>
            <div data-patch-volume="" className="kv-chain-fill">
              <PatchVolumeKnob />
            </div>
            <MidiLearnEntry />
          </>
        )}
      </div>
      {menuOpened && (
        <EffectTypeMenu
          anchor={menu?.tile ?? null}
          current={menuType}
          onClose={() => setMenu(null)}
          onChoose={(type) => {
            const slot = menu!.slot;
            setMenu(null);
            chooseType(slot, type);
            setSelected(slot);
          }}
        />
      )}
    </div>
  );
}
