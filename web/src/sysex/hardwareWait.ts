// The one "waiting for the TX81Z" dialog. Only a user's close of a Performance read cancels the
// read on the plug-in; a reply that ends the wait, or another dialog taking its place, sends nothing.
// Owned by the page's main thread; lives as long as the page.
import { hostBridge } from '../bridge/hostBridge';
import { DIALOG_REPLACED, useDialogStore } from '../dialog/dialogStore';
import { t } from '../texts/translate';

let waiting = false;
let counter = 0;
/** Serial of the dialog the wait showed, so a reply closes the wait and never another dialog. */
let waitSerial = -1;

export const isWaiting = () => waiting;

/**
 * Shows a wait. With `cancelsRead` a user's Cancel, Escape or backdrop click sends
 * cancelHardwarePerformanceRead, once, while the wait is still the current one.
 */
export function openHardwareWait(title: () => string, body: () => string, cancelsRead: boolean): void {
  counter += 1;
  const mine = counter;
  waiting = true;
  const shown = useDialogStore.getState().showDialog(() => ({ title: title(), content: body(), primaryButton: { text: t('dialogCancel'), variant: 'text', color: 'inherit' } }));
  waitSerial = useDialogStore.getState().serial;
  void shown.then((result) => {
    if (result === DIALOG_REPLACED) return;
    if (cancelsRead && mine === counter && waiting) {
      waiting = false;
      counter += 1;
      hostBridge.requestPresetAction({ operation: 'cancelHardwarePerformanceRead' });
    }
  });
}

export const openPerformanceReadWait = () => openHardwareWait(() => t('txSysexWaitingTitle'), () => t('txSysexPerformanceReadBody'), true);

/** A reply ended the work: the wait goes without a cancel request. */
export function closeHardwareWaitFromReply(): void {
  if (!waiting) return;
  waiting = false;
  counter += 1;
  useDialogStore.getState().closeIfCurrent(waitSerial, null);
}

/** For tests: forget every wait. */
export function resetHardwareWait(): void {
  waiting = false;
  counter += 1;
  waitSerial = -1;
}
