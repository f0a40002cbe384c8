import type { ReactNode } from 'react';
import { create } from 'zustand';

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

/** Result of a dialog that a newer one took the place of, before the user answered it. */
export const DIALOG_REPLACED: unique symbol = Symbol('dialog replaced');

/** A button's text, the input's text, null when closed, or DIALOG_REPLACED. */
export type DialogResult = string | null | typeof DIALOG_REPLACED;

interface DialogState {
  open: boolean;
  options: DialogOptions | null;
  /** Raised for every dialog so that a new one starts with fresh field state. */
  serial: number;
  resolve: ((r: DialogResult) => void) | null;
  showDialog(options: DialogOptions): Promise<DialogResult>;
  handleClose(result: DialogResult): void;
  /** Closes the dialog only while it is still the one shown under this serial; true when it did. */
  closeIfCurrent(serial: number, result: DialogResult): boolean;
}

export const useDialogStore = create<DialogState>()((set, get) => ({
  open: false,
  options: null,
  serial: 0,
  resolve: null,
  showDialog(options) {
    const previous = get().resolve;
    return new Promise<DialogResult>((resolve) => {
      set({ open: true, options, resolve, serial: get().serial + 1 });
      // A replaced dialog's caller must not wait for ever; it learns that it was replaced.
      previous?.(DIALOG_REPLACED);
    });
  },
  handleClose(result) {
    const resolve = get().resolve;
    set({ open: false, resolve: null });
    resolve?.(result);
  },
  closeIfCurrent(serial, result) {
    if (!get().open || get().serial !== serial) return false;
    get().handleClose(result);
    return true;
  },
}));

export const showDialog = (options: DialogOptions) => useDialogStore.getState().showDialog(options);
