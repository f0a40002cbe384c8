import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useOpenedOnce } from '../controls/useOpenedOnce';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { t } from '../texts/translate';
import { useDialogStore, type DialogButton, type DialogOptions } from './dialogStore';

/** Checks the input before the primary button may close the dialog; returns the error text or null. */
export function validateDialogInput(options: DialogOptions, value: string): string | null {
  const input = options.input;
  if (!input) return null;
  if (input.required && value.trim() === '') return t('dialogInputRequired');
  try {
    return input.validate?.(value) || null;
  } catch {
    return t('dialogInputInvalid');
  }
}

/** The page's one dialog; every message and question of the page is shown through it. */
export function GlobalDialog() {
  const { open, options, serial, handleClose } = useDialogStore();
  const opened = useOpenedOnce(open);
  const [value, setValue] = useState('');
  const [error, setError] = useState<string | null>(null);
  const primaryRef = useRef<HTMLButtonElement>(null);

  // A new dialog starts afresh; the same one said again in another language keeps what was typed.
  useEffect(() => {
    setValue(options?.input?.defaultValue ?? '');
    setError(null);
  }, [serial]);

  if (!options) return null;
  // Only the primary button (or the default OK) validates, answers Enter and is drawn contained.
  const given = [options.primaryButton, options.secondaryButton, options.tertiaryButton]
    .map((button, i) => ({ button, primary: i === 0 }))
    .filter((b): b is { button: DialogButton; primary: boolean } => !!b.button);
  const list = given.length > 0 ? given : [{ button: { text: 'OK' } as DialogButton, primary: true }];
  const primary = list.find((b) => b.primary);

  const press = (button: DialogButton, isPrimary: boolean) => {
    if (isPrimary && options.input) {
      const err = validateDialogInput(options, value);
      if (err) {
        setError(err);
        return;
      }
      handleClose(value);
      return;
    }
    handleClose(button.text);
  };

  const onKeyDown = (e: KeyboardEvent) => {
    // Enter on another focused button presses that button, as the user expects.
    const onOtherButton = e.target instanceof HTMLButtonElement && e.target !== primaryRef.current;
    if (primary && e.key === 'Enter' && !e.nativeEvent.isComposing && !onOtherButton) {
      e.preventDefault();
      press(primary.button, true);
    }
  };

  if (!opened) return null;
  return (
    <Dialog
      open={open}
      onClose={() => handleClose(null)}
      maxWidth="sm"
      fullWidth
      onKeyDown={onKeyDown}
      slotProps={{
        transition: {
          onEntered: () => {
            if (!options.input) primaryRef.current?.focus();
          },
        },
      }}
      data-global-dialog=""
    >
      {options.title && <DialogTitle>{options.title}</DialogTitle>}
      <DialogContent>
        {typeof options.content === 'string' ? (
          <Typography component="div" variant="body2" sx={{ whiteSpace: 'pre-wrap' }}>
            {options.content}
          </Typography>
        ) : (
          options.content
        )}
        {options.input && (
          <TextField
            autoFocus
            fullWidth
            margin="dense"
            className="block-host-shortcuts"
            value={value}
            label={options.input.label}
            placeholder={options.input.placeholder}
            type={options.input.type ?? 'text'}
            error={!!error}
            helperText={error ?? options.input.helperText}
            onChange={(e) => {
              setValue(e.target.value);
              setError(null);
            }}
          />
        )}
      </DialogContent>
      <DialogActions>
        {list.map(({ button: b, primary: isPrimary }, i) => (
          <Button
            key={i}
            ref={isPrimary ? primaryRef : undefined}
            variant={b.variant ?? (isPrimary ? 'contained' : 'text')}
            color={b.color ?? (isPrimary ? 'primary' : 'inherit')}
            onClick={() => press(b, isPrimary)}
          >
            {b.text}
          </Button>
        ))}
      </DialogActions>
    </Dialog>
  );
}
