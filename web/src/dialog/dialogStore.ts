import type { ReactNode } from 'react';
import { create } from 'zustand';
import { useUiPrefsStore } from '../stores/uiPrefsStore';

export interface DialogButton {
  text: string;
  color?: 'inherit' | 'primary' | 'secondary' | 'error' | 'info' | 'success' | 'warning';
  variant?: 'text' | 'outlined' | 'contained';
}

export interface DialogInput {
  defaultValue?: string;
  required?: boolean;
  /** Returns an error text, or nothing when the input is valid. */
  validate?: (value: string) => string | null | undefined | void;
  label?: string;
  placeholder?: string;
  type?: string;
  helperText?: string;
}

export interface DialogOptions {
  title?: string;
  /** A text is shown with its line breaks, never as markup. */
  content?: string | ReactNode;
  input?: DialogInput;
  primaryButton?: DialogButton;
  secondaryButton?: DialogButton;
  tertiaryButton?: DialogButton;
}

/**
 * A dialog's texts, or a function that says them in the page's language: a dialog given as a
 * function is said again when the language changes while it is shown.
 */
export type DialogSource = DialogOptions | (() => DialogOptions);

/** Result of a dialog that a newer one took the place of, before the user answered it. */
export const DIALOG_REPLACED: unique symbol = Symbol('dialog replaced');

/** A button's text, the input's text, null when closed, or DIALOG_REPLACED. */
export type DialogResult = string | null | typeof DIALOG_REPLACED;

interface DialogState {
  open: boolean;
  /** The texts as shown, said from `source`. */
  options: DialogOptions | null;
  source: DialogSource | null;
  /** Raised for every dialog so that a new one starts with fresh field state. */
  serial: number;
  resolve: ((r: DialogResult) => void) | null;
  showDialog(source: DialogSource): Promise<DialogResult>;
  /** Says the dialog's texts again (the language changed). */
  sayAgain(): void;
  handleClose(result: DialogResult): void;
  /** Closes the dialog only while it is still the one shown under this serial; true when it did. */
  closeIfCurrent(serial: number, result: DialogResult): boolean;
}

export const useDialogStore = create<DialogState>()((set, get) => ({
  open: false,
  options: null,
  source: null,
  serial: 0,
  resolve: null,
  showDialog(source) {
    const previous = get().resolve;
    const options = typeof source === 'function' ? source() : source;
    return new Promise<DialogResult>((resolve) => {
      set({ open: true, options, source, resolve, serial: get().serial + 1 });
      // A replaced dialog's caller must not wait for ever; it learns that it was replaced.
      previous?.(DIALOG_REPLACED);
    });
  },
  handleClose(result) {
    const resolve = get().resolve;
    set({ open: false, resolve: null });
    resolve?.(result);
  },
  sayAgain() {
    const source = get().source;
    if (typeof source === 'function') set({ options: source() });
  },
  closeIfCurrent(serial, result) {
    if (!get().open || get().serial !== serial) return false;
    get().handleClose(result);
    return true;
  },
}));

export const showDialog = (source: DialogSource) => useDialogStore.getState().showDialog(source);

useUiPrefsStore.subscribe((state, previous) => {
  if (state.lang !== previous.lang) useDialogStore.getState().sayAgain();
});
