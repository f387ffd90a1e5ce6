import { useState } from 'react';
import { displayToIso, isoToDisplay, parseClock } from './dates';

interface Props {
  name: string;
  value: string;
  onChange: (value: string) => void;
  placeholder: string;
  label?: string;
}

interface TypedProps extends Props {
  /** The stored form of what was typed; "" for an empty field, null while it is not whole. */
  parse: (text: string) => string | null;
  format: (value: string) => string;
}

/**
 * A field typed in a fixed form. The browser's own date and time fields follow its locale
 * (month first and a 12-hour clock in an American one), so these are text, and only a whole,
 * real value is passed on.
 */
function TypedInput({ name, value, onChange, placeholder, label, parse, format }: TypedProps) {
  const [text, setText] = useState(() => format(value));
  const [shownFor, setShownFor] = useState(value);
  // A value changed from outside (another card loaded) replaces what is typed.
  if (value !== shownFor) {
    setShownFor(value);
    if (parse(text) !== value) setText(format(value));
  }
  return (
    <input
      name={name}
      dir="ltr"
      inputMode="numeric"
      autoComplete="off"
      placeholder={placeholder}
      aria-label={label}
      aria-invalid={parse(text) === null ? true : undefined}
      value={text}
      onChange={(e) => {
        setText(e.target.value);
        const parsed = parse(e.target.value);
        if (parsed !== null && parsed !== value) {
          setShownFor(parsed);
          onChange(parsed);
        }
      }}
    />
  );
}

/** A date typed as dd/mm/yyyy; the value is "YYYY-MM-DD" or "". */
export function DateInput(props: Props) {
  return <TypedInput {...props} parse={displayToIso} format={isoToDisplay} />;
}

/** A time of day on the 24-hour clock, "HH:MM" or "". */
export function TimeInput(props: Props) {
  return <TypedInput {...props} parse={parseClock} format={(v) => v} />;
}
