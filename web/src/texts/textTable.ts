// Every text of the page's own that is not a fixed panel label, in English and Japanese.
// Placeholders are written {name}; both languages carry the same ones.
import { ACCESSIBLE_NAMES } from './accessibleNames';

export interface TextEntry {
  en: string;
  ja: string;
}

export const TEXTS = {
  ...ACCESSIBLE_NAMES,
  // Editing and clipboard
  effectChainLockLocked: { en: 'Chain locked: patch load preserves effects', ja: 'チェーンをロック中：パッチを読み込んでもエフェクトを保持します' },
  effectChainLockUnlocked: { en: 'Lock chain to preserve effects across patch loads', ja: 'チェーンをロックして、パッチを読み込んでもエフェクトを保持します' },
  effectChainCopy: { en: 'Copy the entire effect chain', ja: 'エフェクトチェーン全体をコピー' },
  effectChainPaste: { en: 'Paste the entire effect chain', ja: 'エフェクトチェーン全体を貼り付け' },
  egCopy: { en: 'Copy this envelope (AR / D1R / D1L / D2R / RR)', ja: 'このエンベロープをコピー（AR / D1R / D1L / D2R / RR）' },
  egPaste: { en: 'Paste a copied envelope into this operator', ja: 'コピーしたエンベロープをこのオペレーターに貼り付け' },
  freqCopy: { en: 'Copy this frequency (Ratio / Fixed, Fixed Range, Coarse, Fine)', ja: 'この周波数をコピー（Ratio / Fixed、Fixed Range、Coarse、Fine）' },
  freqPaste: { en: 'Paste a copied frequency into this operator', ja: 'コピーした周波数をこのオペレーターに貼り付け' },
  moduleParamsCopy: { en: "Copy this module's parameters", ja: 'このモジュールのパラメーターをコピー' },
  moduleParamsPaste: { en: 'Paste parameters into this module', ja: 'このモジュールにパラメーターを貼り付け' },
  clipboardCopyFailedTitle: { en: "Couldn't copy", ja: 'コピーできませんでした' },
  clipboardCopyFailedBody: { en: 'Failed to write to the clipboard.', ja: 'クリップボードに書き込めませんでした。' },
  clipboardPasteFailedTitle: { en: "Couldn't paste", ja: '貼り付けできませんでした' },
  clipboardReadFailedBody: { en: 'Failed to read the clipboard.', ja: 'クリップボードを読み取れませんでした。' },

  // MIDI learn
  midiLearnEntryTooltip: { en: 'Assign external MIDI CC to controls', ja: '外部 MIDI CC をコントロールに割り当てます' },
  midiLearnSetDefaultTooltip: {
    en: 'Save the current MIDI map as the default for new plugin instances',
    ja: '現在の MIDI マップを、新しいプラグインインスタンスの既定として保存します',
  },
  midiLearnKnobModeTooltip: { en: 'How incoming CC values are applied to controls', ja: '受信した CC 値をコントロールにどう反映するか' },
  knobModeJumpDesc: { en: 'Jump straight to the incoming value', ja: '受信した値にすぐ移動します' },
  knobModePickupDesc: { en: 'Respond after the knob passes the current value', ja: 'ノブが現在の値を通過してから反応します' },
  knobModeScalingDesc: { en: 'Scale movement relative to the current value', ja: '現在の値を基準に動きをスケーリングします' },

  // Presets and library
  presetSaveAs: { en: 'Save as…', ja: '名前を付けて保存…' },
  presetSavePerformanceOverCapacity: {
    en: 'Cannot save: the parts assign more voices than Polyphony ({polyphony}) allows. Reduce Max Notes or raise Polyphony.',
    ja: '保存できません：パートに割り当てたボイス数がポリフォニー（{polyphony}）を超えています。Max Notes を減らすか、ポリフォニーを上げてください。',
  },
  presetPrevInFolder: { en: 'Previous in folder', ja: 'フォルダー内の前へ' },
  presetNextInFolder: { en: 'Next in folder', ja: 'フォルダー内の次へ' },
  presetPrevInScope: { en: 'Previous in browser results', ja: 'ブラウザーの結果の前へ' },
  presetNextInScope: { en: 'Next in browser results', ja: 'ブラウザーの結果の次へ' },
  presetBrowserOpen: { en: 'Preset browser', ja: 'プリセットブラウザー' },
  presetBrowserScope: {
    en: '◀▶ cycles through: {name} — click to open the browser',
    ja: '◀▶ で順に切り替え：{name} — クリックでブラウザーを開きます',
  },
  presetBrowserTagEditHint: {
    en: 'Keys 1–9, 0 and - toggle tags on the selected preset, Backspace clears them, arrow keys move to the next one',
    ja: '1〜9、0、- キーで選択中のプリセットのタグを切り替え、Backspace で消去、矢印キーで次へ移動します',
  },
  presetBrowserRestoreHint: {
    en: 'Return to the sound you had when the browser opened, unsaved edits included',
    ja: 'ブラウザーを開いたときの音に戻します（未保存の編集も含みます）',
  },
  resize: { en: 'Drag to resize the editor', ja: 'ドラッグしてエディターのサイズを変更' },
  presetMenuPinOff: { en: 'Pin the menu: keep it open while switching presets', ja: 'メニューを固定：プリセットを切り替えても開いたままにします' },
  presetMenuPinOn: {
    en: 'Menu pinned (selecting or ◀▶ keeps it open) — click to unpin',
    ja: 'メニュー固定中（選択や ◀▶ でも開いたまま）— クリックで固定を解除',
  },
  libraryNoVoices: { en: 'No voices found', ja: 'ボイスが見つかりません' },
  libraryNoPerformances: { en: 'No performances in Documents/Kelvorin/Performances', ja: 'Documents/Kelvorin/Performances にパフォーマンスがありません' },
  presetErrorTitle: { en: 'Preset error', ja: 'プリセットエラー' },
  presetErrorFallback: { en: 'Preset operation failed.', ja: 'プリセットの操作に失敗しました。' },
  presetLibraryAccessErrorTitle: { en: 'Preset library unavailable', ja: 'プリセットライブラリを使用できません' },
  presetLibraryAccessErrorBody: {
    en: 'Kelvorin could not read its preset folder:\n{root}',
    ja: 'Kelvorin はプリセットフォルダーを読み取れませんでした：\n{root}',
  },
  presetLibraryAccessErrorMacSteps: {
    en: 'On macOS, allow Kelvorin (or your DAW) to access the Documents folder in System Settings → Privacy & Security → Files and Folders, then restart it.',
    ja: 'macOS では、システム設定 → プライバシーとセキュリティ → ファイルとフォルダで Kelvorin（または DAW）に書類フォルダーへのアクセスを許可し、再起動してください。',
  },

  // Manual and dialogs
  manualTooltip: { en: 'User Manual', ja: 'ユーザーマニュアル' },
  manualOnline: { en: 'Online manual', ja: 'オンラインマニュアル' },
  manualPdf: { en: 'Open PDF manual', ja: 'PDF マニュアルを開く' },
  dialogOk: { en: 'OK', ja: 'OK' },
  dialogCancel: { en: 'Cancel', ja: 'キャンセル' },
  dialogClose: { en: 'Close', ja: '閉じる' },
  dialogInputRequired: { en: 'Input is required', ja: '入力してください' },
  dialogInputInvalid: { en: 'Invalid input', ja: '入力が正しくありません' },
  updateTooltip: { en: 'Open account page to update', ja: 'アカウントページを開いて更新' },
  updateChip: { en: 'v{version} Update?', ja: 'v{version} に更新？' },

  // Controls
  op1FixedOff: { en: 'OP1 is fixed to Off on the hardware', ja: 'OP1 は本体では Off に固定されています' },
  freqTipRatio: { en: 'Drag / wheel: whole ratio, +modifier: finest step. Double-click to type.', ja: 'ドラッグ / ホイール：整数比で変更、修飾キー併用で最小ステップ。ダブルクリックで入力。' },
  freqTipFixed: { en: 'Drag / wheel: 16 steps, +modifier: 1 step. Double-click to type.', ja: 'ドラッグ / ホイール：16 ステップ、修飾キー併用で 1 ステップ。ダブルクリックで入力。' },
  masterTuneValueTip: { en: 'Click to type a value (-64 … +63)', ja: 'クリックで値を入力（-64 … +63）' },
  masterTuneSliderTip: { en: 'Wheel: {step} steps (with Ctrl / Shift: 1). Double-click: 0', ja: 'ホイール：{step} ステップ（Ctrl / Shift 併用で 1）。ダブルクリック：0' },

  // Performance editor and tables
  perfEditInSingleTitle: { en: 'Edit in Single', ja: 'シングルで編集' },
  perfEditInSingleBody: {
    en: 'The Single edit buffer ("{single}") will be replaced by the voice of INST {part} ("{voice}"). Continue?',
    ja: 'シングルのエディットバッファー（"{single}"）が INST {part} のボイス（"{voice}"）に置き換わります。続けますか？',
  },
  perfEditInSingleBodyDirty: {
    en: 'The Single voice "{single}" has unsaved changes. They will be lost when the voice of INST {part} ("{voice}") replaces it. Continue?',
    ja: 'シングルのボイス "{single}" には未保存の変更があります。INST {part} のボイス（"{voice}"）に置き換えると失われます。続けますか？',
  },
  perfEditInSingleConfirm: { en: 'Replace and edit', ja: '置き換えて編集' },
  perfVoicesOverCapacity: {
    en: 'The parts assign more voices than Polyphony ({polyphony}) allows: the Performance plays nothing and cannot be saved until Max Notes fit (only lowering is accepted) or Polyphony is raised.',
    ja: 'パートに割り当てたボイス数がポリフォニー（{polyphony}）を超えています。Max Notes が収まる（下げる変更のみ受け付けます）か、ポリフォニーを上げるまで、パフォーマンスは発音せず保存もできません。',
  },
  perfVoiceMenuUseSingle: { en: 'Use current Single voice ({voice})', ja: '現在のシングルボイスを使う（{voice}）' },
  perfVoiceMenuEditInSingle: { en: 'Edit in Single…', ja: 'シングルで編集…' },
  perfVoiceMenuExport: { en: 'Export as .klv…', ja: '.klv として書き出し…' },
  perfVoiceEditedNote: { en: 'edited since it was loaded', ja: '読み込み後に編集済み' },
  perfChannelAllNote: {
    en: 'Every part follows any MIDI channel (HARDWARE → MIDI = All). Stored channel: {channel}',
    ja: 'すべてのパートがどの MIDI チャンネルにも反応します（HARDWARE → MIDI = All）。保存されたチャンネル：{channel}',
  },
  perfHwTable: { en: 'Table', ja: 'テーブル' },
  perfHwKey: { en: 'Key', ja: 'キー' },
  perfHwOctave: { en: 'Oct', ja: 'オクターブ' },
  perfHwFull: { en: 'Full', ja: 'フル' },
  perfHwEdit: { en: 'Edit…', ja: '編集…' },
  perfHwEmpty: { en: 'Empty…', ja: '空…' },
  perfHwUserOctaveTable: { en: 'Oct (user)', ja: 'オクターブ（ユーザー）' },
  perfHwUserFullTable: { en: 'Full (user)', ja: 'フル（ユーザー）' },
  perfHwUserTableEmpty: { en: '{table} — empty', ja: '{table}（空）' },
  perfHwKeyUnusedNote: {
    en: 'The key applies to Pure (major / minor), Mean tone and Pythagorean only',
    ja: 'キーは純正律（長調 / 短調）、中全音律、ピタゴラス音律にのみ適用されます',
  },
  perfHwUserTableEmptyNote: {
    en: 'Not received or edited yet — open the editor to initialize it or receive it from the TX81Z',
    ja: 'まだ受信も編集もされていません — エディターを開いて初期化するか、TX81Z から受信してください',
  },
  perfHwMidiRoutingNote: {
    en: 'All: every part follows any channel. Multi: each part uses its Rcv Ch (multi-timbral, as on the unit)',
    ja: 'All：すべてのパートがどのチャンネルにも反応します。Multi：各パートが自分の Rcv Ch を使います（実機と同じマルチティンバー）',
  },
  perfHwRetriggerNote: {
    en: 'Write Effect Select again: the TX81Z stops every voice and restarts the effect',
    ja: 'Effect Select をもう一度書き込みます：TX81Z はすべての発音を止めてエフェクトを再スタートします',
  },
  perfHwPanNote: { en: 'Moves parts whose Pan sits on I or II alone (|pan| ≥ 50)', ja: 'パンが I か II の一方に寄っているパート（|pan| ≥ 50）を動かします' },
  perfTableOctaveTitle: { en: 'Micro tuning — user octave table', ja: 'マイクロチューニング — ユーザーオクターブテーブル' },
  perfTableFullTitle: { en: 'Micro tuning — user full keyboard table', ja: 'マイクロチューニング — ユーザーフルキーボードテーブル' },
  perfTableChordTitle: { en: 'Chord table', ja: 'コードテーブル' },
  perfTableProgramTitle: { en: 'Program Change table', ja: 'プログラムチェンジテーブル' },
  perfTableEmbeddedNote: {
    en: 'Stored inside this Performance (.klp). Edits reach the TX81Z as parameter changes while a MIDI OUT port is open.',
    ja: 'このパフォーマンス（.klp）の中に保存されます。MIDI OUT ポートが開いている間は、編集がパラメーターチェンジとして TX81Z に届きます。',
  },
  perfTableTuningEmptyTitle: { en: 'This table is empty', ja: 'このテーブルは空です' },
  perfTableTuningEmptyBody: {
    en: 'Initialize it to equal temperament, copy a built-in table, or receive the table from the TX81Z.',
    ja: '平均律で初期化するか、内蔵テーブルをコピーするか、TX81Z からテーブルを受信してください。',
  },
  perfTableInitEqual: { en: 'Equal temperament', ja: '平均律' },
  perfTableInitIdentity: { en: 'Reset (PC n → voice n)', ja: 'リセット（PC n → ボイス n）' },
  perfTableCopyPreset: { en: 'Copy built-in table', ja: '内蔵テーブルをコピー' },
  perfTableReceive: { en: 'Receive from TX81Z', ja: 'TX81Z から受信' },
  perfTableSend: { en: 'Send to TX81Z', ja: 'TX81Z へ送信' },
  perfTableLoadFile: { en: 'Load…', ja: '読み込み…' },
  perfTableSaveFile: { en: 'Save…', ja: '保存…' },
  perfTableFileNote: { en: 'Files: {extension} in Documents/Kelvorin/Tunings/', ja: 'ファイル：Documents/Kelvorin/Tunings/ の {extension}' },
  perfTableSavedTitle: { en: 'Table saved', ja: 'テーブルを保存しました' },
  perfTableNameChord: { en: 'Chord', ja: 'コード' },
  perfTableSavedBody: { en: 'Saved the {table} table to\n{path}', ja: '{table} テーブルを保存しました：\n{path}' },
  perfTableSendNote: {
    en: 'Memory Protect is switched off on the unit first (it is not switched back on).',
    ja: '最初に本体の Memory Protect をオフにします（オンには戻しません）。',
  },
  perfTableNoPortNote: {
    en: 'No MIDI OUT port is open: the request goes through the host MIDI output.',
    ja: 'MIDI OUT ポートが開いていません：リクエストはホストの MIDI 出力から送られます。',
  },
  perfTableTuningColumns: { en: 'Key · Note · Fine (1/64) · Offset', ja: 'キー · ノート · ファイン（1/64）· オフセット' },
  perfTableChordNote: {
    en: 'Up to 4 notes per key as semitone offsets (−24 … +24, — = unused). Playing the key sounds the chord; it costs 4 voices.',
    ja: 'キーごとに最大 4 音を半音単位のオフセットで指定します（−24 … +24、— = 未使用）。そのキーを弾くとコードが鳴り、4 ボイスを使います。',
  },
  perfTableChordClear: { en: 'Clear all', ja: 'すべてクリア' },
  perfTableProgramNote: {
    en: 'For TX81Z hardware: PC 1–128 → I01–D32 voice or PF01–PF24 Performance. The plugin does not switch sounds on Program Change.',
    ja: 'TX81Z 本体用：PC 1–128 → I01–D32 のボイスまたは PF01–PF24 のパフォーマンス。プラグインはプログラムチェンジで音色を切り替えません。',
  },
  perfTableDoneTitle: { en: 'Send to TX81Z', ja: 'TX81Z へ送信' },
  perfTableDoneBody: { en: 'Sent the {table} table to {target}.', ja: '{table} テーブルを {target} に送信しました。' },
  perfTableNameOctave: { en: 'user octave tuning', ja: 'ユーザーオクターブチューニング' },
  perfTableNameFull: { en: 'user full keyboard tuning', ja: 'ユーザーフルキーボードチューニング' },
  perfTableNameProgram: { en: 'Program Change', ja: 'プログラムチェンジ' },
  perfTableDoneHost: { en: 'the host MIDI output', ja: 'ホストの MIDI 出力' },
  perfSendTitle: { en: 'Send to TX81Z', ja: 'TX81Z へ送信' },
  perfSendOverwriteTitle: { en: 'This overwrites voices in the TX81Z I bank', ja: 'TX81Z の I バンクのボイスを上書きします' },
  perfSendOverwriteSlots: { en: 'Overwrite: {slots} ({count} voices)', ja: '上書き：{slots}（{count} ボイス）' },
  perfSendOverwriteBody: {
    en: 'The existing voices in these slots will be lost. Back up any voices you want to keep before sending.',
    ja: 'これらのスロットにあるボイスは失われます。残したいボイスは送信前にバックアップしてください。',
  },
  perfSendOverwritePmem: { en: 'The Performance stored in {slot} will also be overwritten.', ja: '{slot} に保存されているパフォーマンスも上書きされます。' },
  perfSendOverwriteAction: { en: 'Overwrite and send', ja: '上書きして送信' },
  perfSendIntro: {
    en: 'The voices of the active parts are written into the internal voice bank (I01–I32) of the TX81Z, then the Performance is sent to its edit buffer. The unit’s banks are read first, so every slot this Performance does not write keeps its contents. Memory Protect is switched off on the unit if it is on.',
    ja: '使用中のパートのボイスを TX81Z の内部ボイスバンク（I01–I32）に書き込み、続けてパフォーマンスをエディットバッファーに送ります。先に本体のバンクを読み取るので、このパフォーマンスが書き込まないスロットは内容がそのまま残ります。本体の Memory Protect がオンの場合はオフにします。',
  },
  perfSendWaitingTitle: { en: 'Sending to TX81Z', ja: 'TX81Z へ送信中' },
  perfSendWaitingBody: {
    en: 'Reading the internal voice bank and the performance memory from the TX81Z, then writing… (a few seconds)',
    ja: 'TX81Z から内部ボイスバンクとパフォーマンスメモリーを読み取ってから書き込んでいます…（数秒かかります）',
  },
  perfSendDoneKept: { en: 'The other slots keep what the unit had before.', ja: 'ほかのスロットは本体の元の内容のままです。' },
  perfSendDestination: { en: 'Destination', ja: '送信先' },
  perfSendStartSlot: { en: 'First I slot', ja: '最初の I スロット' },
  perfSendStorePmem: { en: 'Also store the Performance in', ja: 'パフォーマンスも次の場所に保存：' },
  perfSendPreviewTitle: { en: 'What will be written', ja: '書き込まれる内容' },
  perfSendNoParts: { en: 'No part has voices assigned (Max Notes are all 0).', ja: 'ボイスが割り当てられたパートがありません（Max Notes がすべて 0 です）。' },
  perfSendNoFit: { en: 'Not enough I slots from {slot} for {count} distinct voices.', ja: '{slot} から始めると、{count} 種類のボイスに対して I スロットが足りません。' },
  perfSendSameAs: { en: 'same voice as INST {part}', ja: 'INST {part} と同じボイス' },
  perfSendNameOnUnit: { en: 'name on the unit: {name}', ja: '本体での名前：{name}' },
  perfSendLfoOwnTo: { en: 'own LFO → {lfo}', ja: '専用 LFO → {lfo}' },
  perfSendLfoApprox: {
    en: 'own LFO → Vib (the unit has two LFOs; the 3rd and later parts get vibrato only)',
    ja: '専用 LFO → Vib（本体の LFO は 2 つなので、3 つ目以降のパートはビブラートのみになります）',
  },
  perfSendPanRounded: { en: 'Pan {pan} → Output {output}', ja: 'パン {pan} → 出力 {output}' },
  perfSendMuted: { en: 'muted → Output off', ja: 'ミュート → 出力オフ' },
  perfSendRcvOmni: {
    en: 'Rcv ch {channel} → OMNI (MIDI routing: all parts follow any channel)',
    ja: '受信チャンネル {channel} → OMNI（MIDI ルーティング：すべてのパートがどのチャンネルにも反応）',
  },
  perfSendMaxNotesReduced: {
    en: 'Max Notes {from} → {to} (the unit has eight voices; they are shared in proportion)',
    ja: 'Max Notes {from} → {to}（本体のボイスは 8 つなので、比率に応じて分け合います）',
  },
  perfSendEditBuffer: { en: 'Performance → edit buffer', ja: 'パフォーマンス → エディットバッファー' },
  perfSendEditBufferStoreHint: {
    en: 'Performance → edit buffer (store it on the unit if you want to keep it)',
    ja: 'パフォーマンス → エディットバッファー（残したい場合は本体で保存してください）',
  },
  perfSendPmemLine: { en: 'Performance → {slot}', ja: 'パフォーマンス → {slot}' },
  perfSendDoneTitle: { en: 'Sent to TX81Z', ja: 'TX81Z へ送信しました' },
  perfSendDoneBody: {
    en: 'Sent via {target} (device channel {channel}): {slots} ({count} voices), the Performance edit buffer{pmem}.',
    ja: '{target} 経由で送信しました（デバイスチャンネル {channel}）：{slots}（{count} ボイス）、パフォーマンスのエディットバッファー{pmem}。',
  },
  perfSendDoneBodyPmem: { en: ' and {slot}', ja: '、{slot}' },
  perfSendDoneHost: { en: 'the host MIDI output', ja: 'ホストの MIDI 出力' },
  perfSendDoneHostNote: {
    en: 'If the unit did not receive it, select its MIDI OUT port in the SysEx port settings (gear button): many DAWs drop SysEx from plugins.',
    ja: '本体が受信しなかった場合は、SysEx のポート設定（歯車ボタン）で本体の MIDI OUT ポートを選んでください。多くの DAW はプラグインからの SysEx を通しません。',
  },
  perfSendMemoryProtectNote: {
    en: 'Memory Protect was switched off on the unit and stays off.',
    ja: '本体の Memory Protect をオフにしました（オフのままです）。',
  },

  // TX81Z SysEx and bank builder
  txSysexNeedPortsTitle: { en: 'Connect the TX81Z', ja: 'TX81Z を接続してください' },
  txSysexNeedPortsBody: {
    en: "Select the MIDI OUT and MIDI IN ports of the TX81Z in the SysEx port settings (the gear button) first. The Performance goes out through the MIDI OUT; the banks and the unit's replies come back through the MIDI IN.",
    ja: '先に SysEx のポート設定（歯車ボタン）で TX81Z の MIDI OUT と MIDI IN のポートを選んでください。パフォーマンスは MIDI OUT から送られ、バンクと本体の応答は MIDI IN から戻ってきます。',
  },
  txSysexImportFromFile: { en: 'From file…', ja: 'ファイルから…' },
  txSysexImportVoicesFromHardware: { en: 'Voices I01–I32 from TX81Z…', ja: 'TX81Z からボイス I01–I32…' },
  txSysexImportPerformancesFromHardware: { en: 'Performances PF01–PF24 from TX81Z…', ja: 'TX81Z からパフォーマンス PF01–PF24…' },
  txSysexImportCurrentVoice: { en: 'Current voice from TX81Z', ja: 'TX81Z から現在のボイス' },
  txSysexImportCurrentPerformance: { en: 'Current Performance from TX81Z', ja: 'TX81Z から現在のパフォーマンス' },
  txSysexExportVoice: { en: 'Save current voice as .mid', ja: '現在のボイスを .mid で保存' },
  txSysexExportPerformance: { en: 'Save Performance as .mid', ja: 'パフォーマンスを .mid で保存' },
  txSysexExportBankBuilder: { en: 'Create .mid with Bank Builder…', ja: 'バンクビルダーで .mid を作成…' },
  txSysexDumpVoice: { en: 'Send current voice (VCED)…', ja: '現在のボイスを送信（VCED）…' },
  txSysexDumpPerformance: { en: 'Send Performance to TX81Z…', ja: 'パフォーマンスを TX81Z へ送信…' },
  txSysexDumpFile: { en: 'Send a .mid file to TX81Z…', ja: '.mid ファイルを TX81Z へ送信…' },
  bankBuilderTitle: { en: 'Bank Builder — TX81Z internal bank (I01–I32)', ja: 'バンクビルダー — TX81Z 内部バンク（I01–I32）' },
  bankBuilderDesc: {
    en: 'Choose up to 32 voices from the library (empty slots get Init). The .mid holds one VMEM bulk; send it with Dump → "Send a .mid file to TX81Z…" to overwrite I01–I32 on the unit.',
    ja: 'ライブラリから最大 32 ボイスを選びます（空きスロットは Init になります）。.mid には VMEM バルクが 1 つ入ります。Dump →「.mid ファイルを TX81Z へ送信…」で送ると、本体の I01–I32 が上書きされます。',
  },
  bankBuilderColSlot: { en: 'SLOT', ja: 'スロット' },
  bankBuilderColVoice: { en: 'VOICE', ja: 'ボイス' },
  bankBuilderInit: { en: 'Init', ja: 'Init' },
  bankBuilderResetToInit: { en: 'Reset to Init', ja: 'Init に戻す' },
  bankBuilderCreate: { en: 'Create .mid', ja: '.mid を作成' },
  bankBuilderDoneBody: {
    en: 'Wrote the I01–I32 bank ({count} library voice(s), the rest Init) to\n{path}',
    ja: 'I01–I32 のバンク（ライブラリのボイス {count} 個、残りは Init）を書き出しました：\n{path}',
  },
  txSysexDumpFileDoneTitle: { en: 'Sent to TX81Z', ja: 'TX81Z へ送信しました' },
  txSysexDumpFileDoneBody: {
    en: 'Sent {count} SysEx message(s) from {file} via {port}.',
    ja: '{file} の SysEx メッセージ {count} 個を {port} 経由で送信しました。',
  },
  txSysexDumpFileProtectNote: {
    en: 'The file holds memory dumps, so Memory Protect was switched off on the unit first.',
    ja: 'ファイルにメモリーダンプが含まれているため、先に本体の Memory Protect をオフにしました。',
  },
  txSysexImportCompleteTitle: { en: 'SysEx import', ja: 'SysEx 読み込み' },
  txSysexImportErrorTitle: { en: 'SysEx import failed', ja: 'SysEx の読み込みに失敗しました' },
  txSysexImportVoicesLine: { en: '{count} voice(s) written to {folder}', ja: '{count} 個のボイスを {folder} に書き込みました' },
  txSysexImportPerformancesLine: { en: '{count} Performance(s) written to {folder}', ja: '{count} 個のパフォーマンスを {folder} に書き込みました' },
  txSysexImportUnresolved: {
    en: '{count} part(s) referenced unavailable voices. Those Performances were not imported. Import the Performance directly from your TX81Z to include its referenced voices.',
    ja: '{count} 個のパートが使用できないボイスを参照していたため、そのパフォーマンスは読み込まれませんでした。参照先のボイスも含めるには、TX81Z から直接パフォーマンスを読み込んでください。',
  },
  txSysexImportDuplicates: {
    en: '{count} voice(s) with the same name and the same data as another one were written once.',
    ja: '名前もデータも同じボイス {count} 個は 1 つだけ書き込みました。',
  },
  txSysexImportRejected: {
    en: '{count} TX81Z dump(s) were left out because their checksum did not match.',
    ja: 'チェックサムが一致しなかったため、TX81Z のダンプ {count} 個を除外しました。',
  },
  txSysexImportWriteFailures: {
    en: '{count} of {total} file(s) could not be written: {reason}',
    ja: '{total} 個中 {count} 個のファイルを書き込めませんでした: {reason}',
  },
  txSysexImportOutsideLibrary: {
    en: 'The chosen folder is outside the Kelvorin library (Documents/Kelvorin), so these files will not show up in the preset list.',
    ja: '選んだフォルダーは Kelvorin のライブラリ（Documents/Kelvorin）の外にあるため、これらのファイルはプリセット一覧に表示されません。',
  },
  txSysexHardwareImportLine: { en: '{kind}: {count} file(s) written to {folder}', ja: '{kind}：{count} 個のファイルを {folder} に書き込みました' },
  txSysexKindVoices: { en: 'Voices I01–I32', ja: 'ボイス I01–I32' },
  txSysexKindPerformances: { en: 'Performances PF01–PF24', ja: 'パフォーマンス PF01–PF24' },
  txSysexWaitingTitle: { en: 'Waiting for the TX81Z', ja: 'TX81Z の応答を待っています' },
  txSysexPerformanceReadBody: {
    en: 'Reading each part’s voice from your TX81Z in order. A Performance bank can take several minutes. Keep the unit connected and leave its controls untouched until the original settings have been restored. Cancelling also restores the settings.',
    ja: 'TX81Z から各パートのボイスを順に読み取っています。パフォーマンスバンクでは数分かかることがあります。元の設定に戻るまで、本体を接続したまま操作しないでください。キャンセルしても設定は元に戻ります。',
  },
  txSysexWaitingBody: {
    en: 'Requested {kind} via {port}. Waiting for the dump (up to 6 seconds)…',
    ja: '{port} 経由で {kind} を要求しました。ダンプを待っています（最大 6 秒）…',
  },
  txSysexExportCompleteTitle: { en: 'SysEx export', ja: 'SysEx 書き出し' },
  txSysexExportCompleteBody: {
    en: 'Wrote {count} SysEx message(s) as a Standard MIDI File to\n{path}',
    ja: 'SysEx メッセージ {count} 個をスタンダード MIDI ファイルとして書き出しました：\n{path}',
  },

  // MIDI ports
  midiPortMenuTooltip: { en: 'MIDI ports for the TX81Z', ja: 'TX81Z 用の MIDI ポート' },
  midiPortInLabel: { en: 'MIDI In', ja: 'MIDI In' },
  midiPortOutLabel: { en: 'MIDI Out', ja: 'MIDI Out' },
  midiPortNone: { en: '(none)', ja: '（なし）' },
  midiPortNoDevices: { en: '(no devices)', ja: '（デバイスなし）' },
  midiPortBusyTitle: { en: 'MIDI Port', ja: 'MIDI ポート' },
  midiPortOpenFailed: {
    en: 'The port could not be selected because it is already in use.',
    ja: 'このポートはすでに使用中のため選択できませんでした。',
  },
} as const satisfies Record<string, TextEntry>;

export type TextKey = keyof typeof TEXTS;
