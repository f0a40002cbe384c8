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

/** An entry whose Japanese side so far holds the name only; the mode labels serve both. */
const named = (fullName: string, jaName: string, rest: Omit<HintText, 'fullName'> = {}): HintEntry => ({
  en: { fullName, ...rest },
  ja: { fullName: jaName, ...rest },
});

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
  named('OSW — Operator Wave Form', 'OSW — オペレーター波形'),
  named('FIX — Fixed Frequency Mode', 'FIX — 固定周波数モード'),
  named('FIXRG — Fixed Frequency Range', 'FIXRG — 固定周波数レンジ'),
  named('F — Coarse Frequency (ratio)', 'F — 周波数（比率）'),
  named('FINE — Fine Frequency', 'FINE — 周波数微調整'),
  named('DET — Detune', 'DET — デチューン'),
  named('OUT — Output Level', 'OUT — 出力レベル'),
  named('KVS — Key Velocity Sensitivity', 'KVS — キーベロシティ感度'),
  named('AR — Attack Rate', 'AR — アタックレート'),
  named('D1R — Decay 1 Rate', 'D1R — ディケイ 1 レート'),
  named('D1L — Decay 1 Level', 'D1L — ディケイ 1 レベル'),
  named('D2R — Decay 2 Rate', 'D2R — ディケイ 2 レート'),
  named('RR — Release Rate', 'RR — リリースレート'),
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
  named('RS — Key Rate Scaling', 'RS — キーレートスケーリング'),
  named('LS — Key Level Scaling', 'LS — キーレベルスケーリング'),
  named('EBS — EG Bias Sensitivity', 'EBS — EG バイアス感度'),
  named('AME — Amplitude Modulation Enable', 'AME — 振幅変調のオン / オフ'),
];

const twoModes = (a: string, b: string) => ({ modes: [{ label: a, desc: '' }, { label: b, desc: '' }] });

export const VOICE_HINTS: readonly HintEntry[] = [
  named('ALG — Algorithm (operator routing)', 'ALG — アルゴリズム（オペレーターの接続）'),
  named('FBL — Feedback', 'FBL — フィードバック'),
  named('LFW — LFO Wave Form', 'LFW — LFO 波形', {
    modes: [
      { label: 'Saw Up', desc: '', icon: 'saw-up' },
      { label: 'Square', desc: '', icon: 'square' },
      { label: 'Triangle', desc: '', icon: 'triangle' },
      { label: 'S/Hold', desc: '', icon: 'sample-hold' },
    ],
  }),
  named('SY — LFO Key Sync', 'SY — LFO キーシンク'),
  named('LFS — LFO Speed', 'LFS — LFO スピード'),
  named('LFD — LFO Delay', 'LFD — LFO ディレイ'),
  named('PMD — LFO Pitch Modulation Depth', 'PMD — LFO ピッチモジュレーション・デプス'),
  named('PMS — LFO Pitch Modulation Sensitivity', 'PMS — LFO ピッチモジュレーション感度'),
  named('AMD — LFO Amplitude Modulation Depth', 'AMD — LFO アンプリチュードモジュレーション・デプス'),
  named('AMS — LFO Amplitude Modulation Sensitivity', 'AMS — LFO アンプリチュードモジュレーション感度'),
  named('MW PITCH — Mod Wheel Pitch Range', 'MW PITCH — モジュレーションホイールのピッチ幅'),
  named('MW AMPLI — Mod Wheel Amplitude Range', 'MW AMPLI — モジュレーションホイールの音量幅'),
  named('FC PITCH — Foot Controller Pitch Range', 'FC PITCH — フットコントローラーのピッチ幅'),
  named('FC AMPLI — Foot Controller Amplitude Range', 'FC AMPLI — フットコントローラーの音量幅'),
  named('BC PITCH — Breath Controller Pitch Range', 'BC PITCH — ブレスコントローラーのピッチ幅'),
  named('BC AMPLI — Breath Controller Amplitude Range', 'BC AMPLI — ブレスコントローラーの音量幅'),
  named('BC P BIAS — Breath Controller Pitch Bias', 'BC P BIAS — ブレスコントローラーのピッチバイアス'),
  named('BC E BIAS — Breath Controller EG Bias', 'BC E BIAS — ブレスコントローラーの EG バイアス'),
  named('MO — Poly / Mono', 'MO — ポリ / モノ', twoModes('Poly', 'Mono')),
  named('PM — Portamento Mode', 'PM — ポルタメントモード', twoModes('Full Time', 'Fingered')),
  named('PORT — Portamento Time', 'PORT — ポルタメントタイム'),
  named('PO — Foot Switch assigned to Portamento', 'PO — フットスイッチをポルタメントに割り当て'),
  named('Foot SW — Hardware foot switch assignment (SU / PO)', 'Foot SW — 本体フットスイッチの割り当て（SU / PO）'),
  named('PBR — Pitch Bend Range', 'PBR — ピッチベンドレンジ'),
  named('TRPS — Transpose', 'TRPS — トランスポーズ'),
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
  named('CH — Chorus (VCED byte 70, not used by the TX81Z)', 'CH — コーラス（VCED バイト 70、TX81Z では未使用）'),
  named('FC VOL — Foot Controller Volume', 'FC VOL — フットコントローラーのボリューム'),
];

export const TOPIC_HINTS: Readonly<Record<string, HintEntry>> = {
  patch: named('Single Voice (= the TX81Z Single mode)', 'シングルボイス（= TX81Z のシングルモード）'),
  performance: named('Performance (= the TX81Z Performance mode)', 'パフォーマンス（= TX81Z のパフォーマンスモード）'),
  sysex: named('SysEx / TX81Z hardware link', 'SysEx / TX81Z 本体との連携', {
    modes: [
      { label: 'Import', desc: '' },
      { label: 'Export', desc: '' },
      { label: 'Dump', desc: '' },
    ],
  }),
  hardwareParams: named('Hardware Params (TX81Z compatibility parameters)', 'ハードウェアパラメーター（TX81Z 互換パラメーター）'),
  masterTune: named('MASTER TUNE — global tuning (−64 … +63)', 'MASTER TUNE — 全体のチューニング（−64 … +63）'),
  polyphony: named('POLYPHONY — voices (8 / 16 / 24 / 32)', 'POLYPHONY — 同時発音数（8 / 16 / 24 / 32）'),
  hintLanguage: {
    en: { fullName: 'Hint Language (popover language)', description: ['Chooses the language of these explanations and of the editor’s messages.'] },
    ja: { fullName: 'ヒントの言語（ポップオーバーの言語）', description: ['この説明とエディターのメッセージの言語を選びます。'] },
  },
  opFreq: named('FREQ — the frequency the operator plays', 'FREQ — オペレーターが鳴らす周波数'),
  opEnvelope: named('Envelope Generator — AR / D1R / D1L / D2R / RR', 'エンベロープジェネレーター — AR / D1R / D1L / D2R / RR'),
  perfVoice: named('Voice — the sound this part plays', 'Voice — このパートが鳴らす音色'),
  perfVoices: named('Voices — notes per part (Max Notes) / Polyphony', 'Voices — パートごとの発音数（Max Notes）/ ポリフォニー'),
  perfKeyLow: named('Key Lo — Note Limit Low', 'Key Lo — ノートリミット下限'),
  perfKeyHigh: named('Key Hi — Note Limit High', 'Key Hi — ノートリミット上限'),
  perfDetune: named('Detune — Instrument Detune (−7 … +7)', 'Detune — インストゥルメントのデチューン（−7 … +7）'),
  perfShift: named('Shift — MIDI Note Shift (−24 … +24)', 'Shift — MIDI ノートシフト（−24 … +24）'),
  perfPan: named('Pan — L100 … C … R100', 'Pan — L100 … C … R100'),
  perfVolume: named('Volume — part level (0 … 99)', 'Volume — パートの音量（0 … 99）'),
  perfLfo: named('LFO — Own / Off / LFO 1 / LFO 2 / Vib', 'LFO — Own / Off / LFO 1 / LFO 2 / Vib'),
  perfRcvCh: named('Rcv Ch — MIDI Receive Channel', 'Rcv Ch — MIDI 受信チャンネル'),
  perfMicroTune: named('µ Tune — Micro Tune on / off', 'µ Tune — マイクロチューニングのオン / オフ'),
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
