// The voice menu of a part: the voice library, then taking the Single voice, editing the part's
// voice in Single mode and exporting it.
import { useCallback } from 'react';
import { showDialog } from '../../dialog/dialogStore';
import { capturePartVoice, editPartVoiceInSingle, loadPartVoice, savePartVoice } from '../../performance/perfRequests';
import { useHostStateStore } from '../../stores/hostStateStore';
import { isPatchDirty, usePatchDirty, usePatchStore } from '../../stores/patchStore';
import { t, useText } from '../../texts/translate';
import { PresetFolderMenu } from '../presets/PresetFolderMenu';

/** Asks before the part's voice replaces the Single voice; only "Replace and edit" sends. */
export async function confirmEditInSingle(part: number, voice: string): Promise<void> {
  const single = usePatchStore.getState().patch.name;
  const values = { single, part: part + 1, voice };
  const body = isPatchDirty() ? 'perfEditInSingleBodyDirty' : 'perfEditInSingleBody';
  const result = await showDialog(() => ({
    title: t('perfEditInSingleTitle'),
    content: t(body, values),
    primaryButton: { text: t('perfEditInSingleConfirm'), color: 'warning' },
    secondaryButton: { text: t('dialogCancel') },
  }));
  // The answer is the pressed button's text in the language shown then, which is the language
  // now. A dialog replaced by another counts as a cancel.
  if (result === t('perfEditInSingleConfirm')) editPartVoiceInSingle(part);
}

export interface PartVoiceMenuProps {
  part: number | null;
  anchor: HTMLElement | null;
  /** The part's label, or null when the part has no snapshot. */
  label: string | null;
  currentPath: string | null;
  onClose: () => void;
}

export function PartVoiceMenu({ part, anchor, label, currentPath, onClose }: PartVoiceMenuProps) {
  const text = useText();
  const voices = useHostStateStore((s) => s.voices);
  const patch = usePatchStore((s) => s.patch);
  const dirty = usePatchDirty();
  const ignoreOutside = useCallback(() => [anchor], [anchor]);
  if (part === null) return null;
  const name = label ?? `Inst ${part + 1}`;
  const extraItems = [
    { key: 'use-single', label: text('perfVoiceMenuUseSingle', { voice: `${patch.name}${dirty ? ' *' : ''}` }), action: () => capturePartVoice(part, patch.path) },
    { key: 'edit-in-single', label: text('perfVoiceMenuEditInSingle'), action: () => void confirmEditInSingle(part, name) },
    { key: 'export', label: text('perfVoiceMenuExport'), action: () => savePartVoice(part, name) },
  ];
  return (
    <PresetFolderMenu
      entries={voices}
      anchorEl={anchor}
      open={!!anchor}
      emptyText={text('libraryNoVoices')}
      currentPath={currentPath}
      extraItems={extraItems}
      shiftUpRoot
      onChoose={(entry) => loadPartVoice(part, entry.path)}
      onClose={onClose}
      ignoreOutside={ignoreOutside}
    />
  );
}
