import { useState } from 'react';
import { displayToIso, isoToDisplay } from './dates';

interface Props {
  name: string;
  /** "YYYY-MM-DD" or "". */
  value: string;
  onChange: (iso: string) => void;
  placeholder: string;
  label?: string;
}

/**
 * A date typed as dd/mm/yyyy. The browser's own date field would follow its locale (month
 * first in an American one), so the field is text and only a whole, real date is passed on.
 */
export function DateInput({ name, value, onChange, placeholder, label }: Props) {
  const [text, setText] = useState(() => isoToDisplay(value));
  const [shownFor, setShownFor] = useState(value);
  // A value changed from outside (another card loaded) replaces what is typed.
  if (value !== shownFor) {
    setShownFor(value);
    if (displayToIso(text) !== value) setText(isoToDisplay(value));
  }
  const parsed = displayToIso(text);
  return (
    <input
      name={name}
      dir="ltr"
      inputMode="numeric"
      autoComplete="off"
      placeholder={placeholder}
      aria-label={label}
      aria-invalid={parsed === null ? true : undefined}
      value={text}
      onChange={(e) => {
        setText(e.target.value);
        const iso = displayToIso(e.target.value);
        if (iso !== null && iso !== value) {
          setShownFor(iso);
          onChange(iso);
        }
      }}
    />
  );
}
