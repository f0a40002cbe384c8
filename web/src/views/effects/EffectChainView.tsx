import { Fragment, useRef, useState } from 'react';
import Box from '@mui/material/Box';
import { DndContext, PointerSensor, useSensor, useSensors, type DragEndEvent, type Modifier } from '@dnd-kit/core';
import { horizontalListSortingStrategy, SortableContext } from '@dnd-kit/sortable';
import { PatchVolumeKnob } from '../../controls/PatchVolumeKnob';
import { followSelection, effectTypeIndex } from '../../effects/effectTable';
import { useParamStore } from '../../params/paramStore';
import { EFFECT_SLOTS, slotTypeIndex } from '../../params/paramTables';
import { COLORS } from '../../theme/theme';
import { ChainCopyPaste, EffectLockButton } from './EffectChainControls';
import { chooseType, moveSlot } from './effectChainActions';
import { EffectSlotPanel } from './EffectSlotPanel';
import { EffectSlotTile, TILE_HEIGHT } from './EffectSlotTile';
import { EffectTypeMenu } from './EffectTypeMenu';
import { useMidiLearnStore } from '../../stores/midiLearnStore';
import { MidiLearnBar, MidiLearnEntry } from '../learn/MidiLearnBar';

export const CAPTION_COLUMN_PX = 18;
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
    <Box
      data-effect-chain=""
      sx={{ flex: 1, minWidth: 0, display: 'grid', gridTemplateColumns: `${CAPTION_COLUMN_PX}px minmax(0, 8fr) minmax(0, 1fr)`, color: COLORS.ink }}
    >
      <Box
        data-effect-caption=""
        sx={{
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
          fontSize: 9,
          fontWeight: 700,
          letterSpacing: '0.08em',
          whiteSpace: 'nowrap',
          writingMode: 'vertical-rl',
          transform: 'rotate(180deg)',
        }}
      >
        EFFECT CHAIN
      </Box>
      <Box data-effect-main="" sx={{ minWidth: 0, display: 'flex', flexDirection: 'column', px: '6px' }}>
        <DndContext sensors={sensors} modifiers={MODIFIERS} onDragStart={() => setAnimate(true)} onDragEnd={onDragEnd}>
          <SortableContext items={SLOTS} strategy={horizontalListSortingStrategy}>
            <Box data-effect-tiles="" sx={{ display: 'flex', alignItems: 'center', height: TILE_HEIGHT, gap: '2px' }}>
              {SLOTS.map((slot) => (
                <Fragment key={slot}>
                  {slot > 0 && (
                    <Box aria-hidden sx={{ fontSize: 10, opacity: 0.6, flexShrink: 0 }}>
                      →
                    </Box>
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
            </Box>
          </SortableContext>
        </DndContext>
        <EffectSlotPanel slot={selected} />
        <ChainCopyPaste />
      </Box>
      <Box
        data-effect-right=""
        sx={{ minWidth: 0, display: 'flex', flexDirection: 'column', alignItems: 'center', borderLeft: '1px dashed rgba(26,36,43,0.45)', pl: '3px' }}
      >
        <Box sx={{ height: TILE_HEIGHT, display: 'flex', alignItems: 'center' }}>
          {learning ? (
            <Box data-learn-caption="" sx={{ fontSize: 9, fontWeight: 700, whiteSpace: 'nowrap' }}>
              MIDI CC Learn
            </Box>
          ) : (
            <EffectLockButton />
          )}
        </Box>
        {learning ? (
          <Box sx={{ flex: 1, width: '100%', display: 'flex', alignItems: 'center' }}>
            <MidiLearnBar />
          </Box>
        ) : (
          <>
            <Box data-patch-volume="" sx={{ flex: 1, display: 'flex', alignItems: 'center' }}>
              <PatchVolumeKnob />
            </Box>
            <MidiLearnEntry />
          </>
        )}
      </Box>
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
    </Box>
  );
}
