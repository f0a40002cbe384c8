// Text to and from the system clipboard: through the plug-in when it hosts the page, else
// through the browser. A failure tells the user; a paste that fails changes nothing.
import { hostBridge } from '../bridge/hostBridge';
import { showDialog } from '../dialog/dialogStore';
import { t } from '../texts/translate';

export async function copyText(text: string): Promise<boolean> {
  if (hostBridge.hasHostBridge()) {
    hostBridge.writeClipboard(text);
    return true;
  }
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch (e) {
    console.warn('[clipboard] write refused:', e);
    void showDialog(() => ({ title: t('clipboardCopyFailedTitle'), content: t('clipboardCopyFailedBody') }));
    return false;
  }
}

/** The clipboard's text, or null when it could not be read (the user has been told). */
export async function pasteText(): Promise<string | null> {
  try {
    return hostBridge.hasHostBridge() ? await hostBridge.readClipboardViaHost() : await navigator.clipboard.readText();
  } catch (e) {
    console.warn('[clipboard] read failed:', e);
    void showDialog(() => ({ title: t('clipboardPasteFailedTitle'), content: t('clipboardReadFailedBody') }));
    return null;
  }
}
