// The "SYSEX" corner: import, export and dump of TX81Z data, and the hardware link's ports.
import { useState } from 'react';
import { installStaticStyle } from '../../controls/staticStyle';
import { useOpenedOnce } from '../../controls/useOpenedOnce';
import ButtonBase from '@mui/material/ButtonBase';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import { hostBridge } from '../../bridge/hostBridge';
import { showDialog } from '../../dialog/dialogStore';
import { useHostStateStore } from '../../stores/hostStateStore';
import { usePatchStore } from '../../stores/patchStore';
import { useMidiPortStore } from '../../stores/smallStores';
import { useBankBuilderStore } from '../../sysex/bankBuilderStore';
import type { TextKey } from '../../texts/textTable';
import { t, useText } from '../../texts/translate';
import { COLORS } from '../../theme/theme';
import { HintPopover } from '../HintPopover';
import { BankBuilderDialog } from './BankBuilderDialog';
import { MidiPortMenu } from './MidiPortMenu';
import { PerformanceSendDialog } from './PerformanceSendDialog';

type MenuName = 'Import' | 'Export' | 'Dump';
interface Item {
  key: TextKey;
  run: () => void;
}

const request = (action: Record<string, unknown>) => hostBridge.requestPresetAction(action);
const nameOr = (name: string) => (name.trim() !== '' ? name : 'Init');

/** A Performance goes to the unit only over the link's own ports: both must be chosen. */
export function needPortsCheck(): boolean {
  const { selectedIn, selectedOut } = useMidiPortStore.getState();
  if (selectedIn !== '' && selectedOut !== '') return true;
  void showDialog(() => ({ title: t('txSysexNeedPortsTitle'), content: t('txSysexNeedPortsBody'), primaryButton: { text: t('dialogOk') } }));
  return false;
}

/** The items of each menu in the current mode, with what each sends. */
export function sysexMenuItems(performance: boolean, openSend: () => void): Record<MenuName, Item[]> {
  const voiceName = () => nameOr(usePatchStore.getState().patch.name);
  const perfName = () => nameOr(useHostStateStore.getState().performanceName);
  if (performance) {
    return {
      Import: [
        { key: 'txSysexImportFromFile', run: () => request({ operation: 'importSysExFile', what: 'performances' }) },
        { key: 'txSysexImportPerformancesFromHardware', run: () => request({ operation: 'importFromHardware', kind: 'pmem' }) },
        { key: 'txSysexImportCurrentPerformance', run: () => request({ operation: 'requestHardwareDump', kind: 'pced' }) },
      ],
      Export: [{ key: 'txSysexExportPerformance', run: () => request({ operation: 'exportSysExFile', what: 'performance', name: perfName() }) }],
      Dump: [
        { key: 'txSysexDumpPerformance', run: () => needPortsCheck() && openSend() },
        { key: 'txSysexDumpFile', run: () => request({ operation: 'dumpSysExFileToHardware' }) },
      ],
    };
  }
  return {
    Import: [
      { key: 'txSysexImportFromFile', run: () => request({ operation: 'importSysExFile', what: 'voices' }) },
      { key: 'txSysexImportVoicesFromHardware', run: () => request({ operation: 'importFromHardware', kind: 'vmem' }) },
      { key: 'txSysexImportCurrentVoice', run: () => request({ operation: 'requestHardwareDump', kind: 'vced' }) },
    ],
    Export: [
      { key: 'txSysexExportVoice', run: () => request({ operation: 'exportSysExFile', what: 'voice', name: voiceName() }) },
      {
        key: 'txSysexExportBankBuilder',
        run: () => {
          useBankBuilderStore.getState().openBuilder();
          request({ operation: 'refreshLibrary' });
        },
      },
    ],
    Dump: [
      { key: 'txSysexDumpVoice', run: () => request({ operation: 'dumpVoiceToHardware', name: voiceName() }) },
      { key: 'txSysexDumpFile', run: () => request({ operation: 'dumpSysExFileToHardware' }) },
    ],
  };
}

const MENUS: MenuName[] = ['Import', 'Export', 'Dump'];

// A caption line (the port gear may stand out of it) over a line of three buttons.
installStaticStyle(
  'sysex-menu',
  `.kv-sysex { display: flex; flex-direction: column; gap: 1px; }
.kv-sysex-head { display: flex; justify-content: space-between; align-items: center; height: 13px; font-size: 10px; line-height: 1.15; font-weight: 600; color: ${COLORS.ink}; }
.kv-sysex-buttons { display: grid; grid-template-columns: repeat(3, 1fr); gap: 2px; }`,
);

export function SysExMenu() {
  const text = useText();
  const performance = useHostStateStore((s) => s.performanceActive);
  const [open, setOpen] = useState<{ name: MenuName; el: HTMLElement } | null>(null);
  const menuOpened = useOpenedOnce(!!open);
  // The closing menu keeps its items through the exit transition.
  const [shown, setShown] = useState<MenuName>('Import');
  const [sendOpen, setSendOpen] = useState(false);
  const items = sysexMenuItems(performance, () => setSendOpen(true));

  return (
    <div data-sysex-menu="" data-hint-topic="sysex" className="kv-sysex">
      <div className="kv-sysex-head">
        <HintPopover topic="sysex">SYSEX</HintPopover>
        <MidiPortMenu />
      </div>
      <div className="kv-sysex-buttons">
        {MENUS.map((name) => (
          <ButtonBase
            key={name}
            aria-label={text(`nameSysEx${name}`)}
            data-page-keys="Enter Space"
            aria-haspopup="menu"
            aria-expanded={open?.name === name ? 'true' : undefined}
            onClick={(e) => {
              setShown(name);
              setOpen({ name, el: e.currentTarget });
            }}
            sx={{
              height: 17,
              borderRadius: '3px',
              fontSize: 10,
              fontWeight: 600,
              color: COLORS.lightOnDark,
              background: COLORS.darkFill,
              '&:hover': { background: COLORS.darkFillHover },
              '&:focus-visible': { outline: '2px solid #4fc3f7' },
            }}
          >
            {name}
          </ButtonBase>
        ))}
      </div>
      {menuOpened && (
        <Menu
          anchorEl={open?.el ?? null}
          open={!!open}
          onClose={() => setOpen(null)}
          anchorOrigin={{ vertical: 'top', horizontal: 'right' }}
          transformOrigin={{ vertical: 'bottom', horizontal: 'right' }}
          data-sysex-menu-list={shown}
          sx={{ '& .MuiMenuItem-root': { fontSize: 12, minHeight: 30 } }}
        >
          {items[shown].map((item) => (
              <MenuItem
                key={item.key}
                onClick={() => {
                  setOpen(null);
                  item.run();
                }}
              >
                {text(item.key)}
              </MenuItem>
            ))}
        </Menu>
      )}
      {sendOpen && performance && <PerformanceSendDialog onClose={() => setSendOpen(false)} />}
      <BankBuilderDialog />
    </div>
  );
}
