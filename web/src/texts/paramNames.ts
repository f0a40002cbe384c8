// The names a reader speaks for the host's parameters. In English they are the plug-in's own
// names ("OP1 AR"), as a host's automation lists show them; in Japanese the hint's Japanese name
// follows the operator ("OP1 AR — アタックレート").
import { useUiPrefsStore, type Lang } from '../stores/uiPrefsStore';
import { hintEntry } from './hints';

export function paramNameFor(lang: Lang, index: number, hostName: string | undefined): string | undefined {
  if (lang !== 'ja' || hostName === undefined) return hostName;
  const ja = hintEntry(index)?.ja?.fullName;
  if (!ja) return hostName;
  const op = /^OP[1-4] /.exec(hostName)?.[0] ?? '';
  return `${op}${ja}`;
}

/** The name of a parameter in the page's language; re-renders when the language changes. */
export function useParamName(index: number, hostName: string | undefined): string | undefined {
  const lang = useUiPrefsStore((s) => s.lang);
  return paramNameFor(lang, index, hostName);
}
