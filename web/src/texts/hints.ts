// Explanations shown when the user clicks a caption: per operator field, per voice field and per topic.
import type { Lang } from '../stores/uiPrefsStore';
import { FIRST_VOICE_INDEX, OPERATOR_FIELD_COUNT } from '../params/paramTables';

export interface HintMode {
  label: string;
  desc: string;
  /** Name of a wave picture shown in place of the label. */
  icon?: string;
}

export interface HintText {
  fullName?: string;
  description?: string[];
  modes?: HintMode[];
}

export type HintEntry = Partial<Record<Lang, HintText>>;

const en = (fullName: string, rest: Omit<HintText, 'fullName'> = {}): HintEntry => ({ en: { fullName, ...rest } });

export const OPERATOR_HINTS: readonly HintEntry[] = [
  {
    en: {
      fullName: 'Operator On / Off',
      description: [
        'Silences the operator entirely. A muted modulator removes its contribution to the operator it feeds; a muted carrier removes its part of the output.',
        'On the hardware this is parameter 93, which sits outside the 93-byte bulk data — so it is not stored in a voice dump and every operator comes back on at power-up. Kelvorin keeps it in the patch file.',
      ],
    },
    ja: {
      fullName: 'オペレーター オン / オフ',
      description: [
        'オペレーターを完全に無音にします。ミュートしたモジュレーターは、変調先のオペレーターへの寄与がなくなり、ミュートしたキャリアは出力からその分がなくなります。',
        '実機ではパラメーター 93 にあたり、93 バイトのバルクデータの外にあります。そのためボイスダンプには保存されず、電源投入時にはすべてのオペレーターがオンに戻ります。Kelvorin はパッチファイルにこの値を保存します。',
      ],
    },
  },
  en('OSW — Operator Wave Form'),
  en('FIX — Fixed Frequency Mode'),
  en('FIXRG — Fixed Frequency Range'),
  en('F — Coarse Frequency (ratio)'),
  en('FINE — Fine Frequency'),
  en('DET — Detune'),
  en('OUT — Output Level'),
  en('KVS — Key Velocity Sensitivity'),
  en('AR — Attack Rate'),
  en('D1R — Decay 1 Rate'),
  en('D1L — Decay 1 Level'),
  en('D2R — Decay 2 Rate'),
  en('RR — Release Rate'),
  {
    en: {
      fullName: 'EFSFT — EG Shift',
      description: [
        'Raises the envelope’s floor so it never falls all the way to silence. Off lets it decay fully; 48 dB, 24 dB and 12 dB stop it that far below the peak.',
        'A modulator with a raised floor keeps injecting modulation after its decay finishes, which leaves a steady harmonic content under the note.',
        'On the hardware OP1 is fixed at Off and cannot be changed (ACED byte 19).',
      ],
    },
    ja: {
      fullName: 'EFSFT — EG シフト',
      description: [
        'エンベロープの下限を持ち上げ、完全な無音まで下がらないようにします。Off では最後まで減衰し、48 dB・24 dB・12 dB ではピークからその分だけ下で止まります。',
        '下限を上げたモジュレーターは減衰が終わった後も変調をかけ続けるため、音の下に一定の倍音成分が残ります。',
        '実機では OP1 は Off に固定されていて変更できません（ACED バイト 19）。',
      ],
    },
  },
  en('RS — Key Rate Scaling'),
  en('LS — Key Level Scaling'),
  en('EBS — EG Bias Sensitivity'),
  en('AME — Amplitude Modulation Enable'),
];

const twoModes = (a: string, b: string) => ({ modes: [{ label: a, desc: '' }, { label: b, desc: '' }] });

export const VOICE_HINTS: readonly HintEntry[] = [
  en('ALG — Algorithm (operator routing)'),
  en('FBL — Feedback'),
  en('LFW — LFO Wave Form', {
    modes: [
      { label: 'Saw Up', desc: '', icon: 'saw-up' },
      { label: 'Square', desc: '', icon: 'square' },
      { label: 'Triangle', desc: '', icon: 'triangle' },
      { label: 'S/Hold', desc: '', icon: 'sample-hold' },
    ],
  }),
  en('SY — LFO Key Sync'),
  en('LFS — LFO Speed'),
  en('LFD — LFO Delay'),
  en('PMD — LFO Pitch Modulation Depth'),
  en('PMS — LFO Pitch Modulation Sensitivity'),
  en('AMD — LFO Amplitude Modulation Depth'),
  en('AMS — LFO Amplitude Modulation Sensitivity'),
  en('MW PITCH — Mod Wheel Pitch Range'),
  en('MW AMPLI — Mod Wheel Amplitude Range'),
  en('FC PITCH — Foot Controller Pitch Range'),
  en('FC AMPLI — Foot Controller Amplitude Range'),
  en('BC PITCH — Breath Controller Pitch Range'),
  en('BC AMPLI — Breath Controller Amplitude Range'),
  en('BC P BIAS — Breath Controller Pitch Bias'),
  en('BC E BIAS — Breath Controller EG Bias'),
  en('MO — Poly / Mono', twoModes('Poly', 'Mono')),
  en('PM — Portamento Mode', twoModes('Full Time', 'Fingered')),
  en('PORT — Portamento Time'),
  en('PO — Foot Switch assigned to Portamento'),
  en('Foot SW — Hardware foot switch assignment (SU / PO)'),
  en('PBR — Pitch Bend Range'),
  en('TRPS — Transpose'),
  {
    en: {
      fullName: 'REV — Reverb Rate',
      description: [
        'Adjusts the envelope tail after key-off once the level has decayed to a low level, 0 (off) to 7.',
        'This is not a reverb effect — there is no reflection or diffusion, only a longer release. It is built into the OPZ chip’s envelope hardware.',
      ],
    },
    ja: {
      fullName: 'REV — リバーブレート',
      description: [
        'キーオフ後、レベルが小さくなってからのエンベロープの余韻を 0（オフ）から 7 で調整します。',
        'これはリバーブ効果ではありません。反射や拡散はなく、リリースが長くなるだけです。OPZ チップのエンベロープ回路に組み込まれた機能です。',
      ],
    },
  },
  en('CH — Chorus (VCED byte 70, not used by the TX81Z)'),
  en('FC VOL — Foot Controller Volume'),
];

export const TOPIC_HINTS: Readonly<Record<string, HintEntry>> = {
  patch: en('Single Voice (= the TX81Z Single mode)'),
  performance: en('Performance (= the TX81Z Performance mode)'),
  sysex: en('SysEx / TX81Z hardware link', {
    modes: [
      { label: 'Import', desc: '' },
      { label: 'Export', desc: '' },
      { label: 'Dump', desc: '' },
    ],
  }),
  hardwareParams: en('Hardware Params (TX81Z compatibility parameters)'),
  masterTune: en('MASTER TUNE — global tuning (−64 … +63)'),
  polyphony: en('POLYPHONY — voices (8 / 16 / 24 / 32)'),
  hintLanguage: {
    en: { fullName: 'Hint Language (popover language)', description: ['Chooses the language of these explanations and of the editor’s messages.'] },
    ja: { fullName: 'ヒントの言語（ポップオーバーの言語）', description: ['この説明とエディターのメッセージの言語を選びます。'] },
  },
  opFreq: en('FREQ — the frequency the operator plays'),
  opEnvelope: en('Envelope Generator — AR / D1R / D1L / D2R / RR'),
  perfVoice: en('Voice — the sound this part plays'),
  perfVoices: en('Voices — notes per part (Max Notes) / Polyphony'),
  perfKeyLow: en('Key Lo — Note Limit Low'),
  perfKeyHigh: en('Key Hi — Note Limit High'),
  perfDetune: en('Detune — Instrument Detune (−7 … +7)'),
  perfShift: en('Shift — MIDI Note Shift (−24 … +24)'),
  perfPan: en('Pan — L100 … C … R100'),
  perfVolume: en('Volume — part level (0 … 99)'),
  perfLfo: en('LFO — Own / Off / LFO 1 / LFO 2 / Vib'),
  perfRcvCh: en('Rcv Ch — MIDI Receive Channel'),
  perfMicroTune: en('µ Tune — Micro Tune on / off'),
};

/** The hint of a parameter index, else of a topic key; undefined when there is none. */
export function hintEntry(index?: number | null, topic?: string): HintEntry | undefined {
  if (index !== undefined && index !== null) {
    if (index >= 0 && index < FIRST_VOICE_INDEX) return OPERATOR_HINTS[index % OPERATOR_FIELD_COUNT];
    if (index >= FIRST_VOICE_INDEX && index < FIRST_VOICE_INDEX + VOICE_HINTS.length) return VOICE_HINTS[index - FIRST_VOICE_INDEX];
    return undefined;
  }
  return topic ? TOPIC_HINTS[topic] : undefined;
}

/** The text of a hint in a language; a missing language falls back to English. */
export function hintText(entry: HintEntry | undefined, lang: Lang): HintText | undefined {
  if (!entry) return undefined;
  return entry[lang] ?? entry.en;
}
