// Successful replies to the table operations; anything else goes on to the general handling.
import { showDialog } from '../dialog/dialogStore';
import type { Reply } from '../bridge/replies';
import { t } from '../texts/translate';
import type { TextKey } from '../texts/textTable';

const TABLE_NAMES: Record<string, TextKey> = {
  octave: 'perfTableNameOctave',
  full: 'perfTableNameFull',
  chord: 'perfTableNameChord',
  program: 'perfTableNameProgram',
};

const tableName = (reply: Reply) => {
  const key = TABLE_NAMES[String(reply.table)];
  return key ? t(key) : String(reply.table ?? '');
};

/** Returns true when it took the reply. */
export function handleTableReply(reply: Reply): boolean {
  if (reply.status !== 'ok') return false;
  switch (reply.operation) {
    case 'saveTableFile':
      void showDialog(() => ({
        title: t('perfTableSavedTitle'),
        content: t('perfTableSavedBody', { table: tableName(reply), path: typeof reply.filePath === 'string' ? reply.filePath : '' }),
        primaryButton: { text: t('dialogOk') },
      }));
      return true;
    case 'dumpTableToHardware': {
      const port = typeof reply.portName === 'string' && reply.portName !== '' ? reply.portName : null;
      const target = () => (reply.transport === 'port' && port ? port : t('perfTableDoneHost'));
      void showDialog(() => ({
        title: t('perfTableDoneTitle'),
        content: `${t('perfTableDoneBody', { table: tableName(reply), target: target() })}\n${t('perfTableSendNote')}`,
        primaryButton: { text: t('dialogOk') },
      }));
      return true;
    }
    case 'loadTableFile':
    case 'initPerformanceTable':
      // The new table comes with the next library message.
      return true;
    default:
      return false;
  }
}
