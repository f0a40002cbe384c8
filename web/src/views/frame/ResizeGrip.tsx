// The bottom-right corner that resizes the window from the page: at most one request per frame,
// held to the editor's size limits, never the size sent last.
import Box from '@mui/material/Box';
import { useRef, type PointerEvent } from 'react';
import { hostBridge } from '../../bridge/hostBridge';
import { EditorGeometry } from '../../bridge/tags';
import { useText } from '../../texts/translate';

export const clampEditorSize = (w: number, h: number): [number, number] => [
  Math.round(Math.min(EditorGeometry.maxWidth, Math.max(EditorGeometry.minWidth, w))),
  Math.round(Math.min(EditorGeometry.maxHeight, Math.max(EditorGeometry.minHeight, h))),
];

export function ResizeGrip() {
  const text = useText();
  const drag = useRef<{ x: number; y: number; w: number; h: number } | null>(null);
  const want = useRef<[number, number] | null>(null);
  const sent = useRef<[number, number] | null>(null);
  const frame = useRef(0);
  const send = () => {
    frame.current = 0;
    const s = want.current;
    if (!s || (sent.current && sent.current[0] === s[0] && sent.current[1] === s[1])) return;
    sent.current = s;
    hostBridge.requestEditorResize(s[0], s[1]);
  };
  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.currentTarget.setPointerCapture(e.pointerId);
    drag.current = { x: e.screenX, y: e.screenY, w: window.innerWidth, h: window.innerHeight };
    sent.current = [window.innerWidth, window.innerHeight];
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d) return;
    want.current = clampEditorSize(d.w + e.screenX - d.x, d.h + e.screenY - d.y);
    if (!frame.current) frame.current = requestAnimationFrame(send);
  };
  const end = (e: PointerEvent<HTMLDivElement>) => {
    if (!drag.current) return;
    drag.current = null;
    if (frame.current) cancelAnimationFrame(frame.current);
    send();
    if (e.currentTarget.hasPointerCapture(e.pointerId)) e.currentTarget.releasePointerCapture(e.pointerId);
  };
  return (
    <Box
      role="separator"
      aria-label={text('nameResizeEditor')}
      data-resize-grip=""
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={end}
      onPointerCancel={end}
      sx={{ position: 'fixed', right: 0, bottom: 0, width: 24, height: 24, zIndex: 2000, cursor: 'nwse-resize', touchAction: 'none', color: 'primary.main' }}
    >
      <svg width="24" height="24" viewBox="0 0 24 24" aria-hidden="true">
        {[
          [19, 19],
          [14, 19],
          [19, 14],
          [9, 19],
          [14, 14],
          [19, 9],
        ].map(([x, y]) => (
          <circle key={`${x},${y}`} cx={x} cy={y} r="1.3" fill="currentColor" />
        ))}
      </svg>
    </Box>
  );
}
