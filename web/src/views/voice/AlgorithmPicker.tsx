import { memo } from 'react';
import Box from '@mui/material/Box';
import Dialog from '@mui/material/Dialog';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import { writeWithGesture } from '../../params/paramStore';
import { voiceParamIndex } from '../../params/paramTables';
import { MONO_FONT } from '../../theme/theme';
import { AlgorithmDrawing } from './AlgorithmDrawing';
import { useText } from '../../texts/translate';

const ALGORITHM = voiceParamIndex('Algorithm');

/**
 * The eight algorithms as cards; a click on one writes it. A dialog of its own, so that it never
 * takes the place of a message in the page's shared dialog. Memoised: the panel around it draws
 * again whenever an operator's frequency caption changes.
 */
export const AlgorithmPicker = memo(function AlgorithmPicker({ open, current, onClose }: { open: boolean; current: number; onClose: () => void }) {
  const text = useText();
  const choose = (i: number) => {
    writeWithGesture(ALGORITHM, i / 7);
    onClose();
  };
  return (
    <Dialog open={open} onClose={onClose} maxWidth={false} data-algorithm-picker="">
      <DialogTitle sx={{ fontSize: 15, fontWeight: 700, pb: 1 }}>ALGORITHM</DialogTitle>
      <DialogContent sx={{ display: 'grid', gridTemplateColumns: 'repeat(4, auto)', gap: 1.25 }}>
        {Array.from({ length: 8 }, (_, i) => (
          <Box
            key={i}
            component="button"
            type="button"
            data-algorithm-card={i + 1}
            aria-label={text('nameAlgorithmCard', { n: i + 1 })}
            aria-pressed={i === current}
            autoFocus={i === current}
            onClick={() => choose(i)}
            sx={{
              display: 'flex',
              flexDirection: 'column',
              alignItems: 'center',
              gap: 0.5,
              p: 1,
              cursor: 'pointer',
              borderRadius: 1,
              color: 'text.primary',
              fontFamily: MONO_FONT,
              fontSize: 14,
              background: i === current ? 'rgba(216,35,50,0.16)' : 'rgba(255,255,255,0.04)',
              border: '1px solid',
              borderColor: i === current ? 'primary.main' : 'rgba(255,255,255,0.14)',
              '&:hover': { background: 'rgba(255,255,255,0.09)' },
              '&:focus-visible': { outline: '2px solid #4fc3f7' },
            }}
          >
            {i + 1}
            <AlgorithmDrawing index={i} size={22} selected={i === current} width={108} height={116} />
          </Box>
        ))}
      </DialogContent>
    </Dialog>
  );
});
