import { useState } from 'react';
import { installStaticStyle } from '../controls/staticStyle';
import { useOpenedOnce } from '../controls/useOpenedOnce';
import ButtonBase from '@mui/material/ButtonBase';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import Tooltip from '@mui/material/Tooltip';
import { hostBridge, ONLINE_MANUAL_BASE } from '../bridge/hostBridge';
import { useUiPrefsStore, type Lang } from '../stores/uiPrefsStore';
import { useText } from '../texts/translate';
import { COLORS } from '../theme/theme';
import { HintPopover } from './HintPopover';

const FOCUS_RING = { outline: `2px solid ${COLORS.accent}` };

function Pill({ lang, label }: { lang: Lang; label: string }) {
  const current = useUiPrefsStore((s) => s.lang);
  const setLang = useUiPrefsStore((s) => s.setLang);
  const active = current === lang;
  return (
    <ButtonBase
      aria-pressed={active}
      data-page-keys="Enter Space"
      onClick={() => setLang(lang)}
      sx={{
        px: 0.9,
        height: 17,
        borderRadius: 9,
        fontSize: 11,
        fontWeight: active ? 700 : 500,
        color: active ? COLORS.lightOnDark : COLORS.ink,
        background: active ? COLORS.darkFill : 'rgba(255,255,255,0.35)',
        '&:hover': { background: active ? COLORS.darkFillHover : 'rgba(255,255,255,0.5)' },
        '&.Mui-focusVisible': FOCUS_RING,
      }}
    >
      {label}
    </ButtonBase>
  );
}

function BookIcon() {
  return (
    <svg width="11" height="11" viewBox="0 0 12 12" aria-hidden="true">
      <path d="M1 2 Q3.5 1 6 2.3 Q8.5 1 11 2 V10.5 Q8.5 9.5 6 10.8 Q3.5 9.5 1 10.5 Z M6 2.3 V10.8" fill="none" stroke="currentColor" strokeWidth="1" />
    </svg>
  );
}

export function ManualMenu() {
  const text = useText();
  const lang = useUiPrefsStore((s) => s.lang);
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const menuOpened = useOpenedOnce(!!anchor);
  return (
    <>
      <Tooltip title={text('manualTooltip')}>
        <ButtonBase
          aria-label={text('manualTooltip')}
          data-page-keys="Enter Space"
          onClick={(e) => setAnchor(e.currentTarget)}
          sx={{ width: 24, height: 17, borderRadius: 1, gap: '1px', fontSize: 11, color: COLORS.ink, background: 'rgba(255,255,255,0.35)', '&.Mui-focusVisible': FOCUS_RING }}
        >
          <BookIcon />?
        </ButtonBase>
      </Tooltip>
      {menuOpened && (
        <Menu anchorEl={anchor} open={!!anchor} onClose={() => setAnchor(null)}>
          {ONLINE_MANUAL_BASE !== '' && (
            <MenuItem
              onClick={() => {
                setAnchor(null);
                hostBridge.openUrl(ONLINE_MANUAL_BASE);
              }}
            >
              {text('manualOnline')}
            </MenuItem>
          )}
          <MenuItem
            onClick={() => {
              setAnchor(null);
              hostBridge.openManualPdf(lang);
            }}
          >
            {text('manualPdf')}
          </MenuItem>
        </Menu>
      )}
    </>
  );
}

installStaticStyle(
  'language-switch',
  `.kv-language { display: grid; grid-template-columns: auto auto; column-gap: 8px; row-gap: 1px; align-items: center; color: ${COLORS.ink}; }
.kv-language-caption { font-size: 10px; line-height: 1.15; font-weight: 600; }
.kv-language-pills { display: flex; gap: 4px; }`,
);

/** Language of hints and messages, and the manual. */
export function LanguageSwitch() {
  return (
    <div data-language-switch="" className="kv-language">
      <div className="kv-language-caption">
        <HintPopover topic="hintLanguage">HINT</HintPopover>
      </div>
      <div className="kv-language-caption">HELP</div>
      <div data-hint-topic="hintLanguage" className="kv-language-pills">
        <Pill lang="en" label="Eng" />
        <Pill lang="ja" label="Jp" />
      </div>
      <ManualMenu />
    </div>
  );
}
