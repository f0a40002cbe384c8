// The chain's lock button and its Copy / Paste text buttons.
import Box from '@mui/material/Box';
import { useSharedTooltip } from '../../controls/SharedTooltip';
import { copyText, pasteText } from '../../modules/clipboardIO';
import { paramModuleId } from '../../modules/moduleIds';
import { ModuleControl } from '../../modules/moduleRegistry';
import { useParamStore, writeWithGesture } from '../../params/paramStore';
import { Param } from '../../params/paramTables';
import { useText } from '../../texts/translate';
import { COLORS } from '../../theme/theme';
import { useCopyPasteStatus, type CopyPasteStatus } from '../panel/CopyPasteButtons';
import { applyChainDoc, buildChainDoc } from './effectChainActions';

export const CHAIN_STATUS_MS = 1100;

function Padlock({ closed }: { closed: boolean }) {
  return (
    <svg width="9" height="11" viewBox="0 0 9 11" aria-hidden style={{ flexShrink: 0 }}>
      <path d={closed ? 'M2 5 V3.2 a2.5 2.5 0 0 1 5 0 V5' : 'M2 5 V3.2 a2.5 2.5 0 0 1 5 0 V2.6'} fill="none" stroke="currentColor" strokeWidth="1.3" />
      <rect x="0.5" y="5" width="8" height="5.5" rx="1" fill="currentColor" />
    </svg>
  );
}

const buttonSx = {
  border: 'none',
  background: 'transparent',
  cursor: 'pointer',
  font: 'inherit',
  color: 'inherit',
  p: '0 3px',
  '&:focus-visible': { outline: `2px solid ${COLORS.accent}` },
} as const;

/** "EFFECT LOCK": keeps the chain when a preset loads. */
export function EffectLockButton() {
  const text = useText();
  const on = (useParamStore((s) => s.values[Param.EffectChainLock]) ?? 0) >= 0.5;
  const title = text(on ? 'effectChainLockLocked' : 'effectChainLockUnlocked');
  const tip = useSharedTooltip(title);
  return (
    <ModuleControl id={paramModuleId(Param.EffectChainLock)}>
      <Box
        component="button"
        type="button"
        aria-label={title}
        {...tip}
        data-effect-lock=""
        aria-pressed={on}
        data-page-keys="Enter Space"
        onClick={() => writeWithGesture(Param.EffectChainLock, on ? 0 : 1)}
        // In a narrow window the caption takes two lines rather than run into the column beside.
        sx={{ ...buttonSx, display: 'inline-flex', alignItems: 'center', gap: '4px', fontSize: 9, fontWeight: 700, lineHeight: 1.1, textAlign: 'left', color: COLORS.ink }}
      >
        <Padlock closed={on} />
        EFFECT LOCK
      </Box>
    </ModuleControl>
  );
}

const statusColor = (s: CopyPasteStatus) => (s === 'rejected' ? COLORS.rejected : s === 'done' ? COLORS.done : COLORS.ink);

/** Copy and paste of the whole chain as one clipboard document. */
export function ChainCopyPaste() {
  const text = useText();
  const [copy, setCopy] = useCopyPasteStatus(CHAIN_STATUS_MS);
  const [paste, setPaste] = useCopyPasteStatus(CHAIN_STATUS_MS);
  const copyTip = useSharedTooltip(text('effectChainCopy'));
  const pasteTip = useSharedTooltip(text('effectChainPaste'));
  const onCopy = async () => {
    if (await copyText(buildChainDoc())) setCopy('done');
  };
  const onPaste = async () => {
    const clip = await pasteText();
    if (clip === null) return;
    setPaste(applyChainDoc(clip) ? 'done' : 'rejected');
  };
  return (
    <Box data-chain-copy-paste="" sx={{ display: 'flex', justifyContent: 'flex-end', gap: '4px', fontSize: 9.5, fontWeight: 600, lineHeight: '13px' }}>
      <Box component="button" type="button" aria-label={text('effectChainCopy')} {...copyTip} data-chain-copy="" data-status={copy} data-page-keys="Enter Space" onClick={onCopy} sx={{ ...buttonSx, color: statusColor(copy) }}>
        {copy === 'done' ? 'Copied' : 'Copy'}
      </Box>
      <Box component="button" type="button" aria-label={text('effectChainPaste')} {...pasteTip} data-chain-paste="" data-status={paste} data-page-keys="Enter Space" onClick={onPaste} sx={{ ...buttonSx, color: statusColor(paste) }}>
        {paste === 'done' ? 'Pasted' : 'Paste'}
      </Box>
    </Box>
  );
}
