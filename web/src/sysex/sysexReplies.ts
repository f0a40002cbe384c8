// The plug-in's replies to SysEx and hardware operations, turned into result dialogs and waits.
import type { Reply } from '../bridge/replies';
import { showDialog } from '../dialog/dialogStore';
import { handleTableReply } from '../performance/tableReplies';
import { t } from '../texts/translate';
import { useBankBuilderStore } from './bankBuilderStore';
import { closeHardwareWaitFromReply, openHardwareWait, openPerformanceReadWait } from './hardwareWait';
import { pfSlotText, slotRangeText } from './sendPreview';

const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const text = (v: unknown) => (typeof v === 'string' ? v : '');

/** The port a reply went through: its name when it used the link's port, else the host's output. */
export function replyPort(reply: Reply): string {
  const name = text(reply.portName);
  return reply.transport === 'port' && name !== '' ? name : t('perfSendDoneHost');
}

const kindText = (kind: unknown) => t(kind === 'pmem' ? 'txSysexKindPerformances' : 'txSysexKindVoices');

/** A result dialog, said again in the page's language when it changes. */
function message(title: () => string, lines: () => string[]): void {
  void showDialog(() => ({ title: title(), content: lines().join('\n'), primaryButton: { text: t('dialogOk') } }));
}

/** The lines of a SysEx file import's result, each only when it has something to say. */
export function importFileLines(reply: Reply): string[] {
  const lines: string[] = [];
  const failed = count(reply.writeFailures);
  if (failed > 0) {
    const total = failed + count(reply.voicesWritten) + count(reply.performancesWritten);
    lines.push(t('txSysexImportWriteFailures', { count: failed, total, reason: text(reply.writeError) }));
  }
  if (count(reply.voicesWritten) > 0) lines.push(t('txSysexImportVoicesLine', { count: count(reply.voicesWritten), folder: text(reply.voiceFolder) }));
  if (count(reply.performancesWritten) > 0) {
    lines.push(t('txSysexImportPerformancesLine', { count: count(reply.performancesWritten), folder: text(reply.performanceFolder) }));
  }
  if (count(reply.unresolvedVoices) > 0) lines.push(t('txSysexImportUnresolved', { count: count(reply.unresolvedVoices) }));
  if (count(reply.duplicateVoices) > 0) lines.push(t('txSysexImportDuplicates', { count: count(reply.duplicateVoices) }));
  if (count(reply.rejected) > 0) lines.push(t('txSysexImportRejected', { count: count(reply.rejected) }));
  if (reply.outsideLibrary === true) lines.push(t('txSysexImportOutsideLibrary'));
  return lines;
}

export function performanceSentLines(reply: Reply): string[] {
  const slotsUsed = count(reply.slotsUsed);
  const pmemSlot = typeof reply.pmemSlot === 'number' ? reply.pmemSlot : -1;
  const lines = [
    t('perfSendDoneBody', {
      target: replyPort(reply),
      channel: count(reply.channel) + 1,
      slots: slotRangeText(count(reply.startSlot), slotsUsed),
      count: slotsUsed,
      pmem: pmemSlot >= 0 ? t('perfSendDoneBodyPmem', { slot: pfSlotText(pmemSlot) }) : '',
    }),
    t('perfSendDoneKept'),
  ];
  if (reply.memoryProtectOff === true) lines.push(t('perfSendMemoryProtectNote'));
  if (reply.transport !== 'port') lines.push(t('perfSendDoneHostNote'));
  return lines;
}

/** Returns true when it took the reply; otherwise the general handling shows it. */
export function sysexReplyHandler(reply: Reply): boolean {
  const ok = reply.status === 'ok';
  switch (reply.operation) {
    case 'importSysExFile':
      // An import that could not write every file failed, but what it wrote stays: both are told.
      if (reply.status === 'error' && count(reply.writeFailures) > 0) {
        message(() => t('txSysexImportErrorTitle'), () => importFileLines(reply));
        return true;
      }
      if (!ok) return false;
      message(() => t('txSysexImportCompleteTitle'), () => importFileLines(reply));
      return true;
    case 'importFromHardware':
      if (!ok) return false;
      if (reply.reading === true) openPerformanceReadWait();
      else openHardwareWait(() => t('txSysexWaitingTitle'), () => t('txSysexWaitingBody', { kind: kindText(reply.kind), port: replyPort(reply) }), false);
      return true;
    case 'importFromHardwareComplete': {
      closeHardwareWaitFromReply();
      if (reply.status === 'error') {
        message(() => t('txSysexImportErrorTitle'), () => [text(reply.message) || t('presetErrorFallback')]);
      } else if (ok) {
        message(
          () => t('txSysexImportCompleteTitle'),
          () => [
            t('txSysexHardwareImportLine', { kind: kindText(reply.kind), count: count(reply.written), folder: text(reply.folder) }),
            ...(count(reply.unresolvedVoices) > 0 ? [t('txSysexImportUnresolved', { count: count(reply.unresolvedVoices) })] : []),
          ],
        );
      }
      return true;
    }
    case 'exportSysExFile':
      if (!ok) return false;
      message(() => t('txSysexExportCompleteTitle'), () => [t('txSysexExportCompleteBody', { count: count(reply.sysexMessages), path: text(reply.filePath) })]);
      return true;
    case 'dumpSysExFileToHardware': {
      if (!ok) return false;
      const lines = () => [
        t('txSysexDumpFileDoneBody', { count: count(reply.sysexMessages), file: text(reply.sourceName), port: replyPort(reply) }),
        ...(reply.memoryProtectOff === true ? [t('txSysexDumpFileProtectNote')] : []),
        ...(reply.transport !== 'port' ? [t('perfSendDoneHostNote')] : []),
      ];
      message(() => t('txSysexDumpFileDoneTitle'), lines);
      return true;
    }
    case 'exportVoiceBankFile': {
      const builder = useBankBuilderStore.getState();
      if (reply.status === 'cancelled') {
        builder.setBuilding(false);
        return true;
      }
      if (!ok) {
        builder.setBuilding(false);
        return false;
      }
      builder.closeBuilder();
      message(() => t('txSysexExportCompleteTitle'), () => [t('bankBuilderDoneBody', { count: count(reply.voices), path: text(reply.filePath) })]);
      return true;
    }
    case 'sendPerformanceToHardware':
      closeHardwareWaitFromReply();
      if (!ok) return false;
      message(() => t('perfSendDoneTitle'), () => performanceSentLines(reply));
      return true;
    case 'requestHardwareDump':
      // The first reply of a Performance read opens the wait; the second closes it, whatever its status.
      if (reply.reading === true) {
        if (ok) openPerformanceReadWait();
      } else if (reply.reading === false) {
        closeHardwareWaitFromReply();
      }
      return ok || reply.status === 'cancelled';
    case 'dumpVoiceToHardware':
      return ok;
    default:
      return handleTableReply(reply);
  }
}
