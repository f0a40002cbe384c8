// The page's copy of the plug-in's parameter index map with the TX81Z operator and voice tables.

export interface FieldRow {
  key: string;
  id: string;
  label: string;
  short: string;
  group: string;
  min: number;
  max: number;
  offset: number;
  labels?: readonly string[];
}

export interface OperatorFieldRow extends FieldRow {
  defaults: readonly [number, number, number, number];
}

export interface VoiceFieldRow extends FieldRow {
  index: number;
  default: number;
}

const OFF_ON = ['Off', 'On'] as const;
const op = (
  key: string, id: string, label: string, short: string, group: string,
  min: number, max: number, defaults: [number, number, number, number], offset = 0, labels?: readonly string[],
): OperatorFieldRow => ({ key, id, label, short, group, min, max, defaults, offset, labels });

export const OPERATOR_FIELDS: readonly OperatorFieldRow[] = [
  op('Enable', 'operator_enable', 'On/Off', 'ON', 'OP', 0, 1, [1, 1, 1, 1], 0, OFF_ON),
  op('Waveform', 'waveform', 'Wave Form', 'OSW', 'OP', 0, 7, [0, 0, 0, 0], 0, ['W1', 'W2', 'W3', 'W4', 'W5', 'W6', 'W7', 'W8']),
  op('FixedFrequency', 'fixed_frequency', 'Fixed', 'FIX', 'OP', 0, 1, [0, 0, 0, 0], 0, OFF_ON),
  op('FixedFrequencyRange', 'fixed_frequency_range', 'Fixed Range', 'FIXRG', 'OP', 0, 7, [0, 0, 0, 0], 0,
    ['255Hz', '510Hz', '1kHz', '2kHz', '4kHz', '8kHz', '16kHz', '32kHz']),
  op('Frequency', 'frequency', 'Coarse', 'F', 'OP', 0, 63, [4, 4, 4, 4]),
  op('FrequencyFine', 'frequency_fine', 'Fine', 'FINE', 'OP', 0, 15, [0, 0, 0, 0]),
  op('Detune', 'detune', 'Detune', 'DET', 'OP', 0, 6, [3, 3, 3, 3], -3),
  op('OutputLevel', 'output_level', 'Output', 'OUT', 'OP', 0, 99, [99, 0, 0, 0]),
  op('KeyVelocitySensitivity', 'key_velocity_sensitivity', 'Velocity Sens', 'KVS', 'OP', 0, 7, [0, 0, 0, 0]),
  op('AttackRate', 'attack_rate', 'AR', 'AR', 'OP EG', 0, 31, [31, 31, 31, 31]),
  op('Decay1Rate', 'decay1_rate', 'D1R', 'D1R', 'OP EG', 0, 31, [0, 0, 0, 0]),
  op('Decay1Level', 'decay1_level', 'D1L', 'D1L', 'OP EG', 0, 15, [0, 0, 0, 0]),
  op('Decay2Rate', 'decay2_rate', 'D2R', 'D2R', 'OP EG', 0, 31, [0, 0, 0, 0]),
  op('ReleaseRate', 'release_rate', 'RR', 'RR', 'OP EG', 1, 15, [15, 15, 15, 15]),
  op('EgShift', 'eg_shift', 'EG Shift', 'EFSFT', 'OP EG', 0, 3, [0, 0, 0, 0], 0, ['Off', '48dB', '24dB', '12dB']),
  op('RateScaling', 'rate_scaling', 'Key Rate Scaling', 'RS', 'OP Scaling', 0, 3, [0, 0, 0, 0]),
  op('LevelScaling', 'level_scaling', 'Key Level Scaling', 'LS', 'OP Scaling', 0, 99, [0, 0, 0, 0]),
  op('EgBiasSensitivity', 'eg_bias_sensitivity', 'Breath EG Bias Sens', 'EBS', 'OP Scaling', 0, 7, [0, 0, 0, 0]),
  op('AmplitudeModEnable', 'amplitude_mod_enable', 'Amp Mod Enable', 'AME', 'LFO', 0, 1, [0, 0, 0, 0], 0, OFF_ON),
];

export const OPERATOR_FIELD_COUNT = 19;
export const FIRST_VOICE_INDEX = 76;

const v = (
  index: number, key: string, id: string, label: string, short: string, group: string,
  min: number, max: number, def: number, offset = 0, labels?: readonly string[],
): VoiceFieldRow => ({ index, key, id, label, short, group, min, max, default: def, offset, labels });

export const VOICE_FIELDS: readonly VoiceFieldRow[] = [
  v(76, 'Algorithm', 'algorithm', 'Algorithm', 'ALG', 'Algorithm', 0, 7, 0, 1, ['1', '2', '3', '4', '5', '6', '7', '8']),
  v(77, 'Feedback', 'feedback', 'Feedback', 'FBL', 'Algorithm', 0, 7, 0),
  v(78, 'LfoWave', 'lfo_wave', 'LFO Wave', 'LFW', 'LFO', 0, 3, 0, 0, ['Saw Up', 'Square', 'Triangle', 'S/Hold']),
  v(79, 'LfoSync', 'lfo_sync', 'LFO Sync', 'SY', 'LFO', 0, 1, 0, 0, OFF_ON),
  v(80, 'LfoSpeed', 'lfo_speed', 'LFO Speed', 'LFS', 'LFO', 0, 99, 0),
  v(81, 'LfoDelay', 'lfo_delay', 'LFO Delay', 'LFD', 'LFO', 0, 99, 0),
  v(82, 'LfoPitchModDepth', 'lfo_pitch_mod_depth', 'LFO Pitch Depth', 'PMD', 'LFO', 0, 99, 0),
  v(83, 'PitchModSensitivity', 'pitch_mod_sensitivity', 'LFO Pitch Sens', 'PMS', 'LFO', 0, 7, 0),
  v(84, 'LfoAmpModDepth', 'lfo_amp_mod_depth', 'LFO Amp Depth', 'AMD', 'LFO', 0, 99, 0),
  v(85, 'AmpModSensitivity', 'amp_mod_sensitivity', 'LFO Amp Sens', 'AMS', 'LFO', 0, 3, 0),
  v(86, 'ModWheelPitch', 'mod_wheel_pitch', 'MW Pitch Range', 'MW PITCH', 'Mod Wheel', 0, 99, 0),
  v(87, 'ModWheelAmplitude', 'mod_wheel_amplitude', 'MW Amp Range', 'MW AMPLI', 'Mod Wheel', 0, 99, 0),
  v(88, 'FootPitch', 'foot_pitch', 'FC Pitch Range', 'FC PITCH', 'Foot Control', 0, 99, 0),
  v(89, 'FootAmplitude', 'foot_amplitude', 'FC Amp Range', 'FC AMPLI', 'Foot Control', 0, 99, 0),
  v(90, 'BreathPitch', 'breath_pitch', 'BC Pitch Range', 'BC PITCH', 'Breath Control', 0, 99, 0),
  v(91, 'BreathAmplitude', 'breath_amplitude', 'BC Amp Range', 'BC AMPLI', 'Breath Control', 0, 99, 0),
  v(92, 'BreathPitchBias', 'breath_pitch_bias', 'BC Pitch Bias', 'BC P BIAS', 'Breath Control', 0, 99, 50),
  v(93, 'BreathEgBias', 'breath_eg_bias', 'BC EG Bias', 'BC E BIAS', 'Breath Control', 0, 99, 0),
  v(94, 'PolyMono', 'poly_mono', 'Poly/Mono', 'MO', 'Portamento', 0, 1, 0, 0, ['Poly', 'Mono']),
  v(95, 'PortamentoMode', 'portamento_mode', 'Porta Mode', 'PM', 'Portamento', 0, 1, 0, 0, ['Full Time', 'Fingered']),
  v(96, 'PortamentoTime', 'portamento_time', 'Porta Time', 'PORT', 'Portamento', 0, 99, 0),
  v(97, 'PortamentoFootSwitch', 'portamento_foot_switch', 'Porta Foot SW', 'PO', 'Portamento', 0, 1, 0, 0, OFF_ON),
  v(98, 'Sustain', 'sustain', 'Sustain', 'SU', 'Portamento', 0, 1, 0, 0, OFF_ON),
  v(99, 'PitchBendRange', 'pitch_bend_range', 'Bend Range', 'PBR', 'Misc', 0, 12, 2),
  v(100, 'Transpose', 'transpose', 'Transpose Middle C', 'TRPS', 'Misc', 0, 48, 24, -24),
  v(101, 'ReverbRate', 'reverb_rate', 'Reverb Rate', 'REV', 'Misc', 0, 7, 0, 0, ['Off', '1', '2', '3', '4', '5', '6', '7']),
  v(102, 'Chorus', 'chorus', 'Chorus', 'CH', 'Misc', 0, 1, 0, 0, OFF_ON),
  v(103, 'FootVolume', 'foot_volume', 'Foot Volume', 'FC VOL', 'Misc', 0, 99, 99),
];

/** Indices of the parameters outside the voice tables. */
export const Param = {
  MasterVolume: 104,
  MasterTune: 105,
  PatchVolume: 106,
  EffectChainLock: 152,
  OutputStage: 158,
  Polyphony: 159,
} as const;

export const EFFECT_SLOTS = 5;
export const EFFECT_VALUES_PER_SLOT = 8;
export const EFFECT_TYPE_COUNT = 16;
export const PAGE_PARAM_COUNT = 160;

export const operatorParamIndex = (operator: number, field: number) => (operator - 1) * OPERATOR_FIELD_COUNT + field;
export const voiceParamIndex = (key: string) => {
  const row = VOICE_FIELDS.find((r) => r.key === key);
  if (!row) throw new Error(`unknown voice field ${key}`);
  return row.index;
};
export const slotTypeIndex = (slot: number) => 107 + 9 * slot;
export const slotParamIndex = (slot: number, k: number) => 108 + 9 * slot + k;
export const slotBypassIndex = (slot: number) => 153 + slot;

/** Range row of a voice parameter (0..103): the operator field or the voice field it belongs to. */
export function voiceParamRow(index: number): FieldRow | undefined {
  if (!Number.isInteger(index) || index < 0) return undefined;
  if (index < FIRST_VOICE_INDEX) return OPERATOR_FIELDS[index % OPERATOR_FIELD_COUNT];
  return VOICE_FIELDS[index - FIRST_VOICE_INDEX];
}

/** Voice parameters, Patch Volume and the 45 effect values: what a patch holds. */
export const PATCH_PARAMETER_SET: readonly number[] = [
  ...Array.from({ length: 104 }, (_, i) => i),
  Param.PatchVolume,
  ...Array.from({ length: 45 }, (_, i) => 107 + i),
];

export const DETUNE_CHOICES = ['+3', '+2', '+1', '0', '-1', '-2', '-3'] as const; // values 6 down to 0
export const EG_SHIFT_CHOICES = ['12dB', '24dB', '48dB', 'Off'] as const; // values 3 down to 0
export const OPERATOR_SWITCH_CHOICES = ['On', 'Off'] as const; // values 1, 0
export const POLYPHONY_CHOICES = ['8', '16', '24', '32'] as const;
