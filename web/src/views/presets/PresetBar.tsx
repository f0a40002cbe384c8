// The strip at the top of the editor: the preset menu of the current mode, the browser toggle
// and the mode tabs.
import Box from '@mui/material/Box';
import Tooltip from '@mui/material/Tooltip';
import { useSharedTooltip } from '../../controls/SharedTooltip';
import { keyframes } from '@emotion/react';
import { useCallback, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { ModuleControl } from '../../modules/moduleRegistry';
import { usePresetBrowserStore } from '../../presets/presetBrowserStore';
import { folderChipName, pathPieces, presetStepTargets } from '../../presets/presetTree';
import { useHostStateStore } from '../../stores/hostStateStore';
import { usePatchDirty, usePatchStore } from '../../stores/patchStore';
import { useUiPrefsStore, type PresetKind } from '../../stores/uiPrefsStore';
import { useText } from '../../texts/translate';
import { COLORS, MONO_FONT } from '../../theme/theme';
import { HintPopover } from '../HintPopover';
import { PresetFolderMenu } from './PresetFolderMenu';
import {
  chooseFromMenu,
  performanceFileRef,
  performanceSaveState,
  refreshLibrary,
  savePerformance,
  saveVoice,
  selectPerformance,
  selectSingle,
  stepTo,
} from './presetBarActions';

/** Enter or Space on a bar button acts on that button only. */
const keepKeys = (e: KeyboardEvent) => {
  if (e.key === 'Enter' || e.key === ' ') e.stopPropagation();
};

const Icon = ({ d, size = 16 }: { d: string; size?: number }) => (
  <svg width={size} height={size} viewBox="0 0 24 24" aria-hidden="true" focusable="false" style={{ display: 'block', flexShrink: 0 }}>
    <path d={d} fill="currentColor" />
  </svg>
);
const ICONS = {
  prev: 'M15.4 7.4 14 6l-6 6 6 6 1.4-1.4L10.8 12z',
  next: 'M8.6 16.6 10 18l6-6-6-6-1.4 1.4 4.6 4.6z',
  save: 'M17 3H5a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h14a2 2 0 0 0 2-2V7zm-5 16a3 3 0 1 1 0-6 3 3 0 0 1 0 6zm3-10H5V5h10z',
  folder: 'M10 4H4a2 2 0 0 0-2 2v12a2 2 0 0 0 2 2h16a2 2 0 0 0 2-2V8a2 2 0 0 0-2-2h-8z',
  filter: 'M3 5h18l-7 8.5V19l-4 2v-7.5z',
  pin: 'M16 3v2h-1v5l3 3v2h-5v6l-1 1-1-1v-6H6v-2l3-3V5H8V3z',
  browser: 'M3 4h8v7H3zm10 0h8v7h-8zM3 13h8v7H3zm10 0h8v7h-8z',
};

interface BarButtonProps {
  label: string;
  tooltip: string;
  disabled?: boolean;
  pressed?: boolean;
  onClick: () => void;
  children: ReactNode;
  dark?: boolean;
  data?: Record<string, string>;
}

function BarButton({ label, tooltip, disabled, pressed, onClick, children, dark, data }: BarButtonProps) {
  const tip = useSharedTooltip(tooltip);
  return (
    // The tooltip is on a box around the button, so that a disabled button shows it too.
    <Box component="span" aria-label={tooltip} {...tip} sx={{ display: 'inline-flex', flexShrink: 0 }}>
      <Box
        component="button"
        type="button"
        aria-label={label}
        aria-pressed={pressed}
        disabled={disabled}
        data-page-keys="Enter Space"
        onKeyDown={keepKeys}
        onClick={(e) => {
          e.stopPropagation();
          onClick();
        }}
        {...data}
        sx={{
          all: 'unset',
          boxSizing: 'border-box',
          display: 'inline-flex',
          alignItems: 'center',
          justifyContent: 'center',
          minWidth: 26,
          height: 26,
          px: 0.5,
          borderRadius: '4px',
          cursor: 'pointer',
          color: dark ? COLORS.lightOnDark : COLORS.ink,
          background: pressed ? 'rgba(79,195,247,0.35)' : 'transparent',
          '&:hover:not(:disabled)': { background: dark ? COLORS.darkFillHover : 'rgba(0,0,0,0.08)' },
          '&:focus-visible': { outline: `2px solid ${COLORS.accent}` },
          '&:disabled': { opacity: 0.35, cursor: 'default' },
        }}
      >
        {children}
      </Box>
    </Box>
  );
}

interface MenuState {
  anchor: HTMLElement;
  rootFolder: string | null;
}

/** The menu of one mode: label, name box with pin, folder chip and steps, and save. */
function PresetMenu({ kind, disabled }: { kind: PresetKind; disabled: boolean }) {
  const text = useText();
  const lang = useUiPrefsStore((s) => s.lang);
  const pinned = useUiPrefsStore((s) => s.presetMenuPinned);
  const host = useHostStateStore();
  const patch = usePatchStore((s) => s.patch);
  const voiceDirty = usePatchDirty();
  const scope = usePresetBrowserStore((s) => s.navScopes[kind]);
  const loading = usePatchStore((s) => s.isLoadingPreset);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const boxRef = useRef<HTMLDivElement>(null);

  const isVoice = kind === 'voice';
  const entries = isVoice ? host.voices : host.performances;
  const perfRef = performanceFileRef(host);
  const fileRef = isVoice ? patch : perfRef;
  const currentPath = isVoice ? patch.path : host.performancePath || null;
  const dirty = isVoice ? voiceDirty : host.performanceDirty;
  const label = isVoice ? 'Voice' : 'Performance';
  const targets = useMemo(() => presetStepTargets(entries, currentPath, scope), [entries, currentPath, scope]);
  const folderName = folderChipName(currentPath);
  const name = fileRef?.name ?? (isVoice ? '' : 'Performance');
  const accessibleName = isVoice ? text('nameOpenVoiceMenu', { name: patch.name }) : text('nameOpenPerformanceMenu', { name: perfRef?.name ?? text('nameNone') });

  const openMenu = (rootFolder: string | null) => {
    if (disabled || !boxRef.current) return;
    refreshLibrary();
    setMenu({ anchor: boxRef.current, rootFolder });
  };
  const closeMenu = useCallback(() => setMenu(null), []);
  const ignoreOutside = useCallback(() => [boxRef.current], []);
  const step = (path: string | null) => {
    if (!path) return;
    if (!pinned) setMenu(null);
    stepTo(kind, path);
  };

  const save = isVoice
    ? { disabled: false, tooltip: text('presetSaveAs') }
    : performanceSaveState(host, lang);

  return (
    <Box data-preset-menu={kind} data-hint-topic={isVoice ? 'patch' : 'performance'} sx={{ display: 'flex', alignItems: 'center', gap: 1, flex: '1 1 0', width: 0, minWidth: 0 }}>
      <Box sx={{ fontVariant: 'small-caps', fontSize: 15, fontWeight: 600, letterSpacing: 0.5, color: COLORS.lightOnDark, flexShrink: 0 }}>
        <HintPopover topic={isVoice ? 'patch' : 'performance'}>{label}</HintPopover>
      </Box>
      <Box
        ref={boxRef}
        data-name-box=""
        aria-busy={loading}
        onClick={() => openMenu(null)}
        sx={{
          flex: '1 1 auto',
          minWidth: 60,
          height: 32,
          display: 'flex',
          alignItems: 'center',
          gap: 0.5,
          pl: 1,
          pr: 0.5,
          borderRadius: '5px',
          background: 'rgba(255,255,255,0.85)',
          border: menu ? `1px solid ${COLORS.accent}` : '1px solid rgba(0,0,0,0.25)',
          color: COLORS.ink,
          cursor: disabled ? 'default' : 'pointer',
          opacity: disabled ? 0.6 : 1,
        }}
      >
        <Box
          component="button"
          type="button"
          aria-label={accessibleName}
          aria-haspopup="menu"
          aria-expanded={!!menu}
          disabled={disabled}
          data-page-keys="Enter Space"
          data-preset-name=""
          onKeyDown={keepKeys}
          onClick={(e) => {
            e.stopPropagation();
            if (menu && menu.rootFolder === null) setMenu(null);
            else openMenu(null);
          }}
          sx={{
            all: 'unset',
            display: 'block',
            // A zero basis keeps a long name from widening the frame: the name yields first.
            flex: '1 1 0',
            width: 0,
            minWidth: 0,
            overflow: 'hidden',
            textOverflow: 'ellipsis',
            whiteSpace: 'nowrap',
            fontFamily: MONO_FONT,
            fontSize: 15,
            cursor: 'inherit',
            '&:focus-visible': { outline: `2px solid ${COLORS.accent}` },
          }}
        >
          {name}
          {fileRef && dirty ? '*' : ''}
        </Box>
        {menu && (
          <BarButton
            label={text(pinned ? 'presetMenuPinOn' : 'presetMenuPinOff')}
            tooltip={text(pinned ? 'presetMenuPinOn' : 'presetMenuPinOff')}
            pressed={pinned}
            onClick={() => useUiPrefsStore.getState().setPresetMenuPinned(!pinned)}
            data={{ 'data-preset-pin': '' }}
          >
            <Icon d={ICONS.pin} size={15} />
          </BarButton>
        )}
        {targets.inScope && scope ? (
          <Tooltip title={text('presetBrowserScope', { name: scope.label })} disableInteractive>
            <Box
              component="button"
              type="button"
              data-folder-chip="scope"
              data-page-keys="Enter Space"
              disabled={disabled}
              onKeyDown={keepKeys}
              onClick={(e) => {
                e.stopPropagation();
                usePresetBrowserStore.getState().openBrowser();
              }}
              sx={chipSx}
            >
              <Icon d={ICONS.filter} size={13} />
              <Box component="span" sx={{ overflow: 'hidden', textOverflow: 'ellipsis' }}>{scope.label}</Box>
            </Box>
          </Tooltip>
        ) : (
          folderName && (
            <Box
              component="button"
              type="button"
              data-folder-chip="folder"
              aria-label={text('nameOpenFolderMenu', { name: folderName })}
              data-page-keys="Enter Space"
              disabled={disabled}
              onKeyDown={keepKeys}
              onClick={(e) => {
                e.stopPropagation();
                openMenu(pathPieces(currentPath ?? '').slice(0, -1).join('/'));
              }}
              sx={chipSx}
            >
              <Icon d={ICONS.folder} size={13} />
              <Box component="span" sx={{ overflow: 'hidden', textOverflow: 'ellipsis' }}>{folderName}</Box>
            </Box>
          )
        )}
        <ModuleControl id="action:preset-prev">
          <BarButton
            label={text(isVoice ? 'namePrevVoice' : 'namePrevPerformance')}
            tooltip={text(targets.inScope ? 'presetPrevInScope' : 'presetPrevInFolder')}
            disabled={disabled || !targets.prev}
            onClick={() => step(targets.prev)}
          >
            <Icon d={ICONS.prev} />
          </BarButton>
        </ModuleControl>
        <ModuleControl id="action:preset-next">
          <BarButton
            label={text(isVoice ? 'nameNextVoice' : 'nameNextPerformance')}
            tooltip={text(targets.inScope ? 'presetNextInScope' : 'presetNextInFolder')}
            disabled={disabled || !targets.next}
            onClick={() => step(targets.next)}
          >
            <Icon d={ICONS.next} />
          </BarButton>
        </ModuleControl>
      </Box>
      <BarButton
        label={text(isVoice ? 'nameSaveVoice' : 'nameSavePerformance')}
        tooltip={save.tooltip}
        disabled={disabled || save.disabled}
        onClick={() => (isVoice ? saveVoice(patch.name) : perfRef && savePerformance(perfRef.name))}
        data={{ 'data-preset-save': kind }}
        dark
      >
        <Icon d={ICONS.save} />
      </BarButton>
      <PresetFolderMenu
        entries={entries}
        anchorEl={menu?.anchor ?? null}
        open={!!menu}
        emptyText={text(isVoice ? 'libraryNoVoices' : 'libraryNoPerformances')}
        rootFolder={menu?.rootFolder ?? null}
        keepOpenOnSelect={pinned}
        currentPath={currentPath}
        onChoose={(entry) => chooseFromMenu(kind, entry.path)}
        onClose={closeMenu}
        ignoreOutside={ignoreOutside}
      />
    </Box>
  );
}

const chipSx = {
  all: 'unset',
  display: 'inline-flex',
  alignItems: 'center',
  gap: '4px',
  flex: '0 1 auto',
  minWidth: 0,
  maxWidth: 180,
  height: 22,
  px: '6px',
  borderRadius: '11px',
  fontSize: 12,
  whiteSpace: 'nowrap',
  color: COLORS.lightOnDark,
  background: COLORS.darkFill,
  cursor: 'pointer',
  '&:hover': { background: COLORS.darkFillHover },
  '&:focus-visible': { outline: `2px solid ${COLORS.accent}` },
} as const;

function PresetBrowserToggle({ disabled }: { disabled: boolean }) {
  const text = useText();
  const open = usePresetBrowserStore((s) => s.open);
  return (
    <BarButton
      label={text('presetBrowserOpen')}
      tooltip={text('presetBrowserOpen')}
      pressed={open}
      disabled={disabled}
      onClick={() => usePresetBrowserStore.getState().toggleBrowser()}
      data={{ 'data-browser-toggle': '' }}
      dark
    >
      <Icon d={ICONS.browser} />
    </BarButton>
  );
}

const grow = keyframes`from { transform: scaleX(0); } to { transform: scaleX(1); }`;

/** "Single" and "Performance", with a line under the active one that grows in when the mode changes. */
export function ModeTabs({ disabled }: { disabled: boolean }) {
  const text = useText();
  const active = useHostStateStore((s) => s.performanceActive);
  // The editor's first frame shows the line in place: grown in there, it had the program's window
  // painted whole in every frame of its 420 ms, just as the editor was first shown.
  const [firstMode] = useState(active);
  const [switched, setSwitched] = useState(false);
  if (!switched && active !== firstMode) setSwitched(true);
  const tabs: [string, string, boolean, () => void][] = [
    ['Single', text('nameSingleMode'), !active, () => selectSingle(useHostStateStore.getState().performanceActive)],
    ['Performance', text('namePerformanceMode'), active, () => selectPerformance(useHostStateStore.getState().performanceActive)],
  ];
  return (
    <Box role="tablist" aria-label={text('nameModeTabs')} data-mode-tabs="" sx={{ display: 'flex', gap: 0.5, flexShrink: 0 }}>
      {tabs.map(([label, aria, selected, act]) => (
        <Box
          key={label}
          component="button"
          type="button"
          role="tab"
          aria-label={aria}
          aria-selected={selected}
          disabled={disabled}
          data-page-keys="Enter Space"
          onKeyDown={(e: KeyboardEvent) => {
            if (e.key === 'Enter' || e.key === ' ') {
              e.preventDefault();
              e.stopPropagation();
              act();
            }
          }}
          onClick={act}
          sx={{
            all: 'unset',
            position: 'relative',
            px: 1.5,
            height: 30,
            display: 'inline-flex',
            alignItems: 'center',
            fontSize: 14,
            fontWeight: 600,
            cursor: 'pointer',
            color: selected ? '#ffffff' : 'rgba(205,213,218,0.65)',
            '&:hover:not(:disabled)': { color: '#ffffff' },
            '&:focus-visible': { outline: `2px solid ${COLORS.accent}` },
            '&:disabled': { opacity: 0.5, cursor: 'default' },
          }}
        >
          {label}
          {selected && (
            <Box
              component="span"
              data-tab-line=""
              aria-hidden="true"
              sx={{
                position: 'absolute',
                left: 6,
                right: 6,
                bottom: 0,
                height: 3,
                borderRadius: 2,
                background: '#d82332',
                transformOrigin: 'center',
                animation: switched ? `${grow} 420ms cubic-bezier(0.2, 0.8, 0.2, 1)` : 'none',
                '@media (prefers-reduced-motion: reduce)': { animation: 'none' },
              }}
            />
          )}
        </Box>
      ))}
    </Box>
  );
}

/** The bar: the current mode's preset menu, the browser toggle and the mode tabs. */
export function PresetBar({ disabled }: { disabled: boolean }) {
  const performanceActive = useHostStateStore((s) => s.performanceActive);
  return (
    <Box data-preset-bar="" sx={{ display: 'flex', gap: 1, alignItems: 'center', minWidth: 0 }}>
      <PresetMenu key={performanceActive ? 'performance' : 'voice'} kind={performanceActive ? 'performance' : 'voice'} disabled={disabled} />
      <PresetBrowserToggle disabled={disabled} />
      <ModeTabs disabled={disabled} />
    </Box>
  );
}
