import { applyWithGestures, buildModuleDoc, moduleDocWrites, moduleKindParams, parseModuleDoc, type ModuleKindName } from '../../modules/clipboardFormats';
import { useParamStore } from '../../params/paramStore';
import { useText } from '../../texts/translate';
import type { CopyPasteProps } from './CopyPasteButtons';

/** Copy and paste of a panel's whole parameter list as a module document. */
export function useModuleCopyPaste(kind: ModuleKindName, name: string, operator?: number): Omit<CopyPasteProps, 'color' | 'restOpacity' | 'statusMs' | 'hidden'> {
  const text = useText();
  const indices = moduleKindParams(kind, operator);
  return {
    build: () => buildModuleDoc(kind, indices, (i) => useParamStore.getState().values[i]),
    apply: (pasted) => {
      const doc = parseModuleDoc(pasted);
      const writes = doc && moduleDocWrites(doc, kind, indices, useParamStore.getState().metas);
      if (!writes) return false;
      applyWithGestures(writes);
      return true;
    },
    copyLabel: text('nameModuleCopy', { module: name }),
    pasteLabel: text('nameModulePaste', { module: name }),
    copyTooltip: text('moduleParamsCopy'),
    pasteTooltip: text('moduleParamsPaste'),
  };
}
