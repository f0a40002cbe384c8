import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import { EFFECT_MENU_ORDER, effectTypeDef } from '../../effects/effectTable';

export const MENU_ITEM_PX = 22;
const MENU_PAD_PX = 8;
const EDGE_PX = 4;

/**
 * Where the type menu opens under a tile: its height is taken as every entry plus padding (at
 * most the window less 8 px), and it is moved up to end 4 px above the window's bottom, but
 * never above 4 px from the top.
 */
export function typeMenuPlacement(tile: { left: number; bottom: number }, windowHeight: number) {
  const height = Math.min(EFFECT_MENU_ORDER.length * MENU_ITEM_PX + MENU_PAD_PX, windowHeight - 2 * EDGE_PX);
  const top = Math.max(EDGE_PX, Math.min(tile.bottom, windowHeight - EDGE_PX - height));
  return { top, left: tile.left, height };
}

interface Props {
  anchor: HTMLElement | null;
  current: number;
  onChoose(type: number): void;
  onClose(): void;
}

export function EffectTypeMenu({ anchor, current, onChoose, onClose }: Props) {
  const rect = anchor?.getBoundingClientRect();
  const place = rect ? typeMenuPlacement(rect, window.innerHeight) : { top: 0, left: 0, height: 0 };
  return (
    <Menu
      open={!!anchor}
      onClose={onClose}
      anchorReference="anchorPosition"
      anchorPosition={{ top: place.top, left: place.left }}
      marginThreshold={EDGE_PX}
      transitionDuration={0}
      slotProps={{
        paper: { 'data-effect-type-menu': '', sx: { maxHeight: place.height, boxSizing: 'border-box' } } as object,
        list: { dense: true, sx: { py: `${MENU_PAD_PX / 2}px` } },
      }}
    >
      {EFFECT_MENU_ORDER.map((type) => (
        <MenuItem
          key={type}
          selected={type === current}
          onClick={() => onChoose(type)}
          sx={{ minHeight: MENU_ITEM_PX, height: MENU_ITEM_PX, py: 0, fontSize: 12 }}
        >
          {effectTypeDef(type).name}
        </MenuItem>
      ))}
    </Menu>
  );
}
