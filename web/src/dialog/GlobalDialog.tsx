import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useDialogStore, type DialogButton, type DialogOptions } from './dialogStore';

/** Checks the input before the primary button may close the dialog; returns the error text or null. */
export function validateDialogInput(options: DialogOptions, value: string): string | null {
  const input = options.input;
  if (!input) return null;
  if (input.required && value.trim() === '') return 'Input is required';
  try {
    return input.validate?.(value) || null;
  } catch {
    return 'Invalid input';
  }
}

/** The page's one dialog; every message and question of the page is shown through it. */
export function GlobalDialog() {
  const { open, options, serial, handleClose } = useDialogStore();
  const [value, setValue] = useState('');
  const [error, setError] = useState<string | null>(null);
  const primaryRef = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    setValue(options?.input?.defaultValue ?? '');
    setError(null);
  }, [serial, options]);

  if (!options) return null;
  const buttons: DialogButton[] = [options.primaryButton, options.secondaryButton, options.tertiaryButton].filter(
    (b): b is DialogButton => !!b,
  );
  const list = buttons.length > 0 ? buttons : [{ text: 'OK' }];

  const press = (button: DialogButton, index: number) => {
    if (index === 0 && options.input) {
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
    if (e.key === 'Enter' && !e.nativeEvent.isComposing && !onOtherButton) {
      e.preventDefault();
      press(list[0], 0);
    }
  };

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
        {list.map((b, i) => (
          <Button
            key={`${i}-${b.text}`}
            ref={i === 0 ? primaryRef : undefined}
            variant={b.variant ?? (i === 0 ? 'contained' : 'text')}
            color={b.color ?? (i === 0 ? 'primary' : 'inherit')}
            onClick={() => press(b, i)}
          >
            {b.text}
          </Button>
        ))}
      </DialogActions>
    </Dialog>
  );
}
