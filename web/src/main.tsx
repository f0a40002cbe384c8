import { StrictMode } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { hasHostBridge } from './bridge/channel';
import { hostBridge } from './bridge/hostBridge';
import { flushHostCalls } from './bridge/hostQueue';
import { installKeyForwarder, installZoomBlocker } from './bridge/keys';
import { installReceiveFunctions } from './bridge/receive';
import { replyHandlers } from './bridge/replies';
import { sysexReplyHandler } from './sysex/sysexReplies';
import { startPresetBrowser } from './presets/browserSync';
import { startInitHandshake } from './startup/handshake';
import { FONT_WAIT_MS, atMost, hideSplash, isPageReady, loadFontFaces, waitUntilReady } from './startup/startPage';
import { startBankStateMirror } from './stores/patchStore';
import { installViewportTracking } from './theme/layoutStore';
import { ErrorBoundary } from './views/ErrorBoundary';
import { SynthFrame } from './views/SynthFrame';

installZoomBlocker();
installKeyForwarder();
installViewportTracking();

installReceiveFunctions();
replyHandlers.sysex = sysexReplyHandler;
startBankStateMirror();
startPresetBrowser(hasHostBridge());

if (hasHostBridge()) {
  // The state the host sent may still wait in the host queue behind a long first render; it is
  // taken before the page decides to ask for it again.
  const isReady = () => {
    flushHostCalls();
    return isPageReady();
  };
  startInitHandshake({ isReady, requestInit: () => hostBridge.requestInit() });
}

async function start(): Promise<void> {
  const fonts = loadFontFaces();
  const root = document.getElementById('root');
  if (!root) throw new Error('root element not found');
  // Rendered at once rather than in a later task: the host's load report
  // (and its viewport probe) then finds the view tree in place.
  const reactRoot = createRoot(root);
  flushSync(() =>
    reactRoot.render(
      <StrictMode>
        <ErrorBoundary>
          <SynthFrame />
        </ErrorBoundary>
      </StrictMode>,
    ),
  );
  await waitUntilReady();
  // A font that never loads does not keep the editor hidden: it is drawn in a fallback then.
  await atMost(fonts, FONT_WAIT_MS);
  // The host learns when the editor is on screen with its state (a screenshot waits for it).
  hideSplash(document, () => hostBridge.reportEditorDrawn());
}

void start();
